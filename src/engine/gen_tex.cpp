/*
 * Keeps a table of reference-counted textures whose index is the texture number, each tied to a GL
 * texture. gen_tex_init comes first, and OpenGL must be up before a texture is created. Loading
 * takes a slot, reads a bitmap, converts it to 32 bits and uploads it through gen_tex_modify,
 * which binds the texture, since gen_tex_image uploads to whatever is bound. Along the way the
 * palette, the lower-case name and a running total of texture memory are kept in step with the
 * record. gen_tex_free undoes all this when the last use ends.
 */
#include "gen_tex.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "gen_bit.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_str.h"
#include "zn_bit.h"
#include "zn_bit_conv.h"
#include "zn_pal.h"

namespace {

// The table grows by this many slots at a time. Growing may move it, so a GEN_TEXTURE reference
// must not be held across gen_tex_create.
constexpr int32_t kTableStep = 100;

bool tex_inited = false;
GEN_TEXTURE* gen_textures = nullptr;
// The number of slots in the table, free ones included, not the number of textures in use.
int32_t num_textures = 0;
uint32_t texture_memory = 0;

bool in_range(GEN_TEX_NUMBER n) { return n >= 0 && n < num_textures; }

// Packed rows (24-bit rows are 3·width bytes) would be read and written at GL's default alignment
// of 4, past the end of the pixels.
struct PixelStore {
  GLint unpack = 4, pack = 4;
  PixelStore() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  // Restoring in the destructor gives GL its former alignment back on whatever path the function
  // leaves.
  ~PixelStore() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
  }
};

uint32_t image_size(int32_t width, int32_t height, int32_t bpp) {
  if (width <= 0 || height <= 0 || bpp <= 0) return 0;
  // bpp times 0.125 is the bytes per pixel, so 256 x 256 at 32 bits gives 262144. Working in
  // double keeps the product from overflowing an int. Smaller mipmap levels are not included.
  return static_cast<uint32_t>(static_cast<double>(bpp) * 0.125 * width * height);
}

}  // namespace

void gen_tex_init() {
  if (tex_inited) {
    gen_error("gen_tex_init: texture system already inited");
    return;
  }
  num_textures = 0;
  tex_inited = true;
  texture_memory = 0;
}

void gen_tex_deinit() {
  if (num_textures == 0) return;
  // The textures go before the table, because their names, blocks and palettes are reachable only
  // through its records.
  gen_tex_free_all();
  GEN_FREE(gen_textures);
  num_textures = 0;
  gen_textures = nullptr;
  tex_inited = false;
}

bool gen_tex_is_inited() { return tex_inited; }
int32_t gen_tex_count() { return num_textures; }

// Takes the lowest free slot, or grows the table when there is none. The new texture has one use,
// a GL name and no pixels yet.
GEN_TEX_NUMBER gen_tex_create() {
  if (!gen_gl_is_inited()) {
    gen_error("gen_tex_create: open gl is not inited");
    return -1;
  }
  if (!tex_inited) {
    gen_error("gen_tex_create: texture system is not inited");
    return -1;
  }
  GEN_TEX_NUMBER n = -1;
  for (int32_t i = 0; i < num_textures; ++i) {
    if (!gen_textures[i].in_use) {
      n = i;
      break;
    }
  }
  if (n < 0) {
    // GEN_REALLOC raises num_textures itself, so the first new index has to be saved beforehand.
    // The added slots come zero-filled and thus count as free.
    const int32_t first_new = num_textures;
    void* grown = GEN_REALLOC(gen_textures, &num_textures, num_textures + kTableStep, sizeof(GEN_TEXTURE),
                              "gen_textures");
    if (grown == nullptr) return -1;
    gen_textures = static_cast<GEN_TEXTURE*>(grown);
    n = first_new;
  }
  GEN_TEXTURE& t = gen_textures[n];
  // A reused slot still holds the values of its last texture, such as its size.
  std::memset(&t, 0, sizeof t);
  t.in_use = 1;
  t.gl_name = gen_gl_create_texture();
  t.use_count = 1;
  return n;
}

// A number outside the table fails, but a free slot is just reported and still passes. Code that
// must not touch a free slot tests in_use itself, as gen_tex_free and gen_tex_bind do.
bool gen_tex_check_number(GEN_TEX_NUMBER number, const char* caller) {
  if (!in_range(number)) {
    gen_error("%s: texture number out of range -> %i", caller, number);
    return false;
  }
  if (!gen_textures[number].in_use) gen_error("%s: texture number not in use -> %i", caller, number);
  return true;
}

// Uploads to the texture currently bound to GL_TEXTURE_2D, so the caller must bind the right one
// first. 24 and 32 bits per pixel are accepted.
void gen_tex_image(int32_t width, int32_t height, int32_t bpp, int32_t level, const void* pixels, uint32_t flags) {
  const bool generate = (flags & GEN_TEX_GENERATE_MIPMAPS) != 0;
  if (generate && level != 0) {
    gen_error("gen_tex_image: the generate mipmaps property is only valid for mipmap 0");
    return;
  }
  GLint components;
  GLenum format;
  switch (bpp) {
    case 24:
      components = 3;
      format = GL_RGB;
      break;
    case 32:
      components = 4;
      format = GL_RGBA;
      break;
    case 8:
      gen_error("gen_tex_image: 8 bits textures only supported on the PS2 version");
      return;
    case 16:
      gen_error("gen_tex_image: 15/16 bits textures not supported yet");
      return;
    default:
      gen_error("gen_tex_image: %i bits textures not supported", bpp);
      return;
  }
  // A bitmap that failed to load has no pixels: GL would read from a null pointer.
  if (pixels == nullptr || width <= 0 || height <= 0) {
    gen_error("gen_tex_image: no pixels to upload (%i x %i)", width, height);
    return;
  }
  PixelStore store;
  if (generate) {
    // GLU builds the whole chain from level 0 and scales sizes that are not powers of two, which
    // is why generating is refused for other levels.
    const GLint result = gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, pixels);
    if (result != 0) {
      gen_error("gen_tex_image: error while trying to create the mipmaps -> %i:%s", result,
                reinterpret_cast<const char*>(gluErrorString(static_cast<GLenum>(result))));
    }
  } else {
    glTexImage2D(GL_TEXTURE_2D, level, components, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  }
}

// Replaces a texture's palette, size and pixels in place, keeping its number and GL name. With
// null mipmaps or the generate flag GLU makes the levels; otherwise the caller supplies up to
// three below the base.
void gen_tex_modify(GEN_TEX_NUMBER number, ZN_BITMAP* bitmap, const GEN_TEX_MIPMAP_INFO* mipmaps) {
  if (!gen_gl_is_inited()) {
    gen_error("gen_tex_modify: open gl is not inited");
    return;
  }
  if (!gen_tex_check_number(number, "gen_tex_modify") || bitmap == nullptr) return;
  gen_tex_free_palette(number);
  if (bitmap->palette != nullptr) gen_tex_modify_palette(number, bitmap->palette);
  GEN_TEXTURE& t = gen_textures[number];
  // The old size leaves the total before the new one is known; the exits that finish the upload
  // add the new size back.
  gen_tex_memory_change(number, 0);
  t.width = bitmap->width;
  t.height = bitmap->height;
  t.bpp = static_cast<uint8_t>(bitmap->bpp);
  // Through the cache, so that the next bind of another texture is not skipped.
  gen_gl_bind_texture(GL_TEXTURE_2D, static_cast<int32_t>(t.gl_name));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A filter that needs no mipmaps is set first, so a texture with just its base level can still
  // be sampled. The mipmap filter is set at the end, once the levels have been uploaded.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  if (mipmaps == nullptr || (mipmaps->flags & GEN_TEX_GENERATE_MIPMAPS)) {
    gen_tex_image(bitmap->width, bitmap->height, bitmap->bpp, 0, bitmap->pixels, GEN_TEX_GENERATE_MIPMAPS);
  } else {
    gen_tex_image(bitmap->width, bitmap->height, bitmap->bpp, 0, bitmap->pixels, 0);
    if (mipmaps->num_mipmaps < 0 || mipmaps->num_mipmaps > 3) {
      gen_error("gen_tex_modify: wrong num_mipmaps parameter -> %i\n", mipmaps->num_mipmaps);
      return;
    }
    for (int32_t k = 1; k <= mipmaps->num_mipmaps; ++k) {
      // Level 0 is the base bitmap, so levels[0] holds level 1.
      const ZN_BITMAP* level = mipmaps->levels[k - 1];
      // A count larger than the levels given would upload from a null bitmap.
      if (level == nullptr) {
        gen_error("gen_tex_modify: mipmap %i is missing", k);
        return;
      }
      gen_tex_image(level->width, level->height, level->bpp, k, level->pixels, 0);
    }
    // With no further levels the texture keeps GL_NEAREST, since a mipmap filter would leave it
    // incomplete.
    if (mipmaps->num_mipmaps == 0) {
      gen_tex_memory_change(number, 1);
      return;
    }
    // The levels given may not reach 1 x 1: sample only those that exist.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmaps->num_mipmaps);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gen_tex_memory_change(number, 1);
}

// Stores the colours as 256 entries of four bytes, whatever the source layout, and passes them to
// gen_gl_upload_palette.
void gen_tex_modify_palette(GEN_TEX_NUMBER number, const ZN_PALETTE* palette) {
  if (!gen_tex_check_number(number, "gen_tex_modify_palette") || palette == nullptr) return;
  GEN_TEXTURE& t = gen_textures[number];
  // A palette block that already has this shape is filled again in place; otherwise a new one is
  // made.
  if (t.palette == nullptr || t.palette->entries != 256 || t.palette->entry_size != 4) {
    gen_tex_free_palette(number);
    t.palette = static_cast<GEN_TEX_PALETTE*>(GEN_MALLOC(sizeof(GEN_TEX_PALETTE), "texture palette structure"));
    if (t.palette == nullptr) {
      gen_assert_failed("gen_textures[tex_number].palette!=NULL", __FILE__, __LINE__);
      return;
    }
    t.palette->data = static_cast<uint8_t*>(GEN_MALLOC(1024, "texture palette"));
    if (t.palette->data == nullptr) {
      gen_assert_failed("gen_textures[tex_number].palette->data!=NULL", __FILE__, __LINE__);
      GEN_FREE(t.palette);
      // The structure has just been freed, and a pointer left behind would make the next
      // gen_tex_free_palette free it again.
      t.palette = nullptr;
      return;
    }
  }
  uint8_t* out = t.palette->data;
  // A picture's palette may hold fewer than 256 colours; the rest are opaque black.
  const int32_t entries = palette->entries < 0 ? 0 : palette->entries > 256 ? 256 : palette->entries;
  for (int32_t i = 0; i < 256; ++i, out += 4) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 255;
    if (i >= entries) continue;
    if (palette->type == ZN_PAL_TYPE_RGB && palette->color != nullptr) {
      out[0] = palette->color[i].red;
      out[1] = palette->color[i].green;
      out[2] = palette->color[i].blue;
    } else if (palette->type == ZN_PAL_TYPE_RGBA && palette->color_alpha != nullptr) {
      out[0] = palette->color_alpha[i].red;
      out[1] = palette->color_alpha[i].green;
      out[2] = palette->color_alpha[i].blue;
    } else {
      gen_error("gen_tex_modify_palette: wrong palette type -> %i", palette->type);
    }
  }
  t.palette->users = 1;
  t.palette->entries = 256;
  t.palette->entry_size = 4;
  gen_gl_upload_palette(t.palette->data);
}

// The last user frees the colours and the structure; an earlier one just lowers the count, from 2
// to 1 for instance. Either way this texture loses its pointer.
void gen_tex_free_palette(GEN_TEX_NUMBER number) {
  if (!gen_tex_check_number(number, "gen_tex_free_palette")) return;
  GEN_TEXTURE& t = gen_textures[number];
  if (t.palette == nullptr) return;
  if (t.palette->users < 2) {
    if (t.palette->data != nullptr) GEN_FREE(t.palette->data);
    GEN_FREE(t.palette);
  } else {
    --t.palette->users;
  }
  t.palette = nullptr;
}

// Gives back one use. With a use count of 2 the first call just lowers it to 1, and the second
// releases everything the record owns.
void gen_tex_free(GEN_TEX_NUMBER number) {
  if (!gen_gl_is_inited()) {
    gen_error("gen_tex_free: open gl is not inited");
    return;
  }
  if (!gen_tex_check_number(number, "gen_tex_free")) return;
  GEN_TEXTURE& t = gen_textures[number];
  if (!t.in_use) return;  // releasing twice would delete another texture's GL name
  if (--t.use_count >= 1) return;
  // The memory count and the palette are released while in_use is still set, because both
  // functions run gen_tex_check_number, which would report a free slot.
  gen_tex_memory_change(number, 0);
  gen_gl_delete_texture(t.gl_name);
  gen_tex_free_palette(number);
  if (t.block != nullptr) GEN_FREE(t.block);
  t.block = nullptr;
  t.in_use = 0;
  if (t.name != nullptr) GEN_FREE(t.name);
  t.name = nullptr;
}

void gen_tex_free_all() {
  for (int32_t i = 0; i < num_textures; ++i) {
    if (!gen_textures[i].in_use) continue;
    // One use left makes the call below release the texture however many users it had.
    gen_textures[i].use_count = 1;
    gen_tex_free(i);
  }
}

// file and line are the caller's position, used in the reports. A number that is out of range or
// free leaves the current binding as it was.
void gen_tex_bind(const char* file, int32_t line, int32_t target, GEN_TEX_NUMBER number) {
  if (!gen_gl_is_inited()) {
    gen_error("gen_tex_bind: open gl is not inited");
    return;
  }
  if (!in_range(number)) {
    gen_error("gen_tex_bind (%s  %i): texture number out of range -> %i", file, line, number);
    return;
  }
  if (!gen_textures[number].in_use) {
    gen_error("gen_tex_bind (%s  %i): texture number not in use -> %i", file, line, number);
    return;
  }
  gen_gl_bind_texture(target, static_cast<int32_t>(gen_textures[number].gl_name));
}

// Ignores case and returns the lowest matching slot. Unnamed textures are passed over, and a null
// name matches nothing.
GEN_TEX_NUMBER gen_tex_search(const char* name) {
  for (int32_t i = 0; i < num_textures; ++i) {
    if (gen_textures[i].in_use && gen_textures[i].name != nullptr && gen_str_equal_no_case(gen_textures[i].name, name))
      return i;
  }
  return -1;
}

// Copies the record with its pointers, so name, block and palette still belong to the table and
// must not be freed through the copy.
void gen_tex_get(GEN_TEX_NUMBER number, GEN_TEXTURE* out) {
  if (!gen_tex_check_number(number, "gen_tex_get") || out == nullptr) return;
  *out = gen_textures[number];
}

// Overwrites the whole record, GL name and use count included, and frees nothing that the old
// record pointed to.
void gen_tex_set(GEN_TEX_NUMBER number, const GEN_TEXTURE* in) {
  if (!gen_tex_check_number(number, "gen_tex_set") || in == nullptr) return;
  gen_textures[number] = *in;
}

void gen_tex_load_mipmap(GEN_TEX_NUMBER number, int32_t level, const char* file, const char* alpha_file) {
  gen_history("gen_tex_load_mipmap.... file %s alpha %s \n", file ? file : "(null)",
              alpha_file ? alpha_file : "(null)");
  ZN_BITMAP bitmap;
  // Cleared first, so that the null test on pixels below is meaningful if the loader leaves the
  // bitmap alone.
  std::memset(&bitmap, 0, sizeof bitmap);
  gen_bit_load_with_alpha(&bitmap, file, alpha_file);
  if (bitmap.pixels == nullptr) return;  // the loader has reported it; nothing to upload
  // A size that is not a power of two is reported, but the upload still goes ahead.
  if (!gen_math_is_power_of_2(static_cast<uint32_t>(bitmap.width)) ||
      !gen_math_is_power_of_2(static_cast<uint32_t>(bitmap.height))) {
    gen_error("gen_tex_load_mipmap: bitmap file %s has a non power of 2 width (%i) or height (%i)", file,
              bitmap.width, bitmap.height);
  }
  // Everything is brought to 32 bits, so a base texture and its later levels normally agree in
  // format.
  if (bitmap.bpp != 32) zn_bit_convert(&bitmap, 32);
  if (level == 0) {
    gen_tex_modify(number, &bitmap, nullptr);
  } else if (gen_tex_check_number(number, "gen_tex_load_mipmap")) {
    // Level 0 has to be loaded first: a newly created record has bpp 0, so a 32-bit level loaded
    // before the base is refused here.
    if (bitmap.bpp != gen_textures[number].bpp) {
      gen_error("gen_tex_load_mipmap: the mipmap has different bits per pixel (%i) than the base texture (%i)",
                bitmap.bpp, gen_textures[number].bpp);
    } else {
      gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, number);
      gen_tex_image(bitmap.width, bitmap.height, bitmap.bpp, level, bitmap.pixels, 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
  }
  gen_bit_free(&bitmap);
}

// A number comes back even when the file could not be read; the slot is then in use but has no
// pixels.
GEN_TEX_NUMBER gen_tex_load(const char* name, const char* file, const char* alpha_file) {
  const GEN_TEX_NUMBER number = gen_tex_create();
  if (number < 0) return -1;
  gen_tex_load_mipmap(number, 0, file, alpha_file);
  if (name != nullptr && *name) {
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(GEN_MALLOC(length, "texture name"));
    if (copy == nullptr) gen_assert_failed("mytexture.name!=NULL", __FILE__, __LINE__);
    // Without memory for the copy the texture stays usable but unnamed, and gen_tex_search will
    // not find it.
    if (copy != nullptr) {
      std::memcpy(copy, name, length);
      gen_str_to_lower(copy);
      gen_textures[number].name = copy;
    }
  }
  return number;
}

void gen_tex_get_image(GEN_TEX_NUMBER number, int32_t level, ZN_BITMAP* bitmap) {
  if (!gen_tex_check_number(number, "gen_tex_get_image") || bitmap == nullptr) return;
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, number);
  // Empties GL's queue of older errors, so that the check after the next call speaks for that call
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint width = 0, height = 0, components = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  if (glGetError() != GL_NO_ERROR) {
    gen_error("gen_tex_get_image: cant get texture %i mipmap %i\n", gen_textures[number].gl_name, level);
    return;
  }
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPONENTS, &components);
  if (width < 1 || height < 1) {
    gen_error("gen_tex_get_image: texture %i mipmap %i is too small\n", gen_textures[number].gl_name, level);
    return;
  }
  if (!gen_bit_create(bitmap, width, height, 24) || bitmap->pixels == nullptr) return;
  // The bitmap is 24-bit: a row 5 pixels wide takes 15 bytes, and GL's default alignment would
  // write 16.
  PixelStore store;
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, bitmap->pixels);
}

void gen_tex_memory_change(GEN_TEX_NUMBER number, int32_t add) {
  if (!gen_tex_check_number(number, "gen_tex_memory_change")) return;
  GEN_TEXTURE& t = gen_textures[number];
  // The counter takes back exactly what the upload added, so it cannot wrap.
  if (add) {
    // The size is kept in the record because width and height may change before it is taken off
    // again. A 128 x 128 texture at 24 bits adds 49152.
    t.counted_size = image_size(t.width, t.height, t.bpp);
    texture_memory += t.counted_size;
  } else {
    texture_memory -= t.counted_size <= texture_memory ? t.counted_size : texture_memory;
    t.counted_size = 0;
  }
}

uint32_t gen_tex_get_memory() { return texture_memory; }

void gen_tex_print_list() {
  gen_history("LIST OF TEXTURES:\n");
  for (int32_t i = 0; i < num_textures; ++i) {
    if (gen_textures[i].in_use) {
      gen_history("texture %i (%s) used %i times\n", i, gen_textures[i].name ? gen_textures[i].name : "",
                  gen_textures[i].use_count);
    }
  }
}
