/*
 * Swaps the four copy routines in zn_dsp for recording ones and puts the saved ones back on
 * destruction. Both plain routines lead to one recorder function and both transparent ones to
 * another, so a record doesn't tell current from software copies.
 */
#include "copy_recorder.h"

#include "zn_dsp_state.h"

namespace {
// The routines receive no user pointer and find their recorder here, so one recorder is live at a
// time.
CopyRecorder* active = nullptr;
}

CopyRecorder::CopyRecorder() {
  saved_[0] = zn_dsp.copy;
  saved_[1] = zn_dsp.copy_transp;
  saved_[2] = zn_dsp.copy_soft;
  saved_[3] = zn_dsp.copy_transp_soft;
  mode_set_ = zn_dsp.mode_set;
  zn_dsp.copy = zn_dsp.copy_soft = plain;
  zn_dsp.copy_transp = zn_dsp.copy_transp_soft = transparent;
  zn_dsp.mode_set = 1;
  active = this;
}

CopyRecorder::~CopyRecorder() {
  zn_dsp.copy = saved_[0];
  zn_dsp.copy_transp = saved_[1];
  zn_dsp.copy_soft = saved_[2];
  zn_dsp.copy_transp_soft = saved_[3];
  zn_dsp.mode_set = mode_set_;
  active = nullptr;
}

void CopyRecorder::plain(ZN_BITMAP*, ZN_BITMAP* source, const ZN_RECT* d, const ZN_RECT* s, uint32_t options) {
  record(false, source, d, s, options);
}

void CopyRecorder::transparent(ZN_BITMAP*, ZN_BITMAP* source, const ZN_RECT* d, const ZN_RECT* s,
                               uint32_t options) {
  record(true, source, d, s, options);
}

void CopyRecorder::record(bool transparent, ZN_BITMAP* source, const ZN_RECT* d, const ZN_RECT* s,
                          uint32_t options) {
  if (!active) return;
  RecordedCopy copy{transparent, d ? *d : ZN_RECT{}, s ? *s : ZN_RECT{}, options, source, {}};
  // The pixels are copied because the source may change or be freed before the test looks.
  if (source && source->bpp == 8 && source->pixels)
    copy.source_pixels.assign(source->pixels, source->pixels + source->width * source->height);
  active->copies_.push_back(copy);
}
