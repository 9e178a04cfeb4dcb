// The texture manager: every OpenGL texture of the engine in one growing table. A texture's number
// also names its sprite list and its draw lists.
#pragma once

#include <cstdint>

struct ZN_BITMAP;
struct ZN_PALETTE;

typedef int32_t GEN_TEX_NUMBER;  // -1: none

struct GEN_TEX_PALETTE {
  int32_t users;
  int32_t entries;
  int32_t entry_size;
  uint8_t* data;  // entries x entry_size bytes: red, green, blue, alpha
};

struct GEN_TEXTURE {
  uint8_t in_use;
  uint32_t gl_name;
  char* name;
  GEN_TEX_PALETTE* palette;
  int32_t height;
  int32_t width;
  uint8_t bpp;
  void* block;
  int32_t use_count;
  uint32_t counted_size;  // bytes added to the memory counter by the upload
};

struct GEN_TEX_MIPMAP_INFO {
  uint32_t flags;  // bit 0: let GLU generate every level
  int32_t num_mipmaps;
  ZN_BITMAP* levels[3];
};

enum : uint32_t { GEN_TEX_GENERATE_MIPMAPS = 1 };

void gen_tex_init();
void gen_tex_deinit();
bool gen_tex_is_inited();
int32_t gen_tex_count();
// -1 when refused: 0 is the first real texture, which a refused caller would otherwise share.
GEN_TEX_NUMBER gen_tex_create();
bool gen_tex_check_number(GEN_TEX_NUMBER number, const char* caller);
void gen_tex_modify(GEN_TEX_NUMBER number, ZN_BITMAP* bitmap, const GEN_TEX_MIPMAP_INFO* mipmaps);
void gen_tex_image(int32_t width, int32_t height, int32_t bpp, int32_t level, const void* pixels, uint32_t flags);
void gen_tex_modify_palette(GEN_TEX_NUMBER number, const ZN_PALETTE* palette);
void gen_tex_free_palette(GEN_TEX_NUMBER number);
void gen_tex_free(GEN_TEX_NUMBER number);
void gen_tex_free_all();
void gen_tex_bind(const char* file, int32_t line, int32_t target, GEN_TEX_NUMBER number);
GEN_TEX_NUMBER gen_tex_search(const char* name);
void gen_tex_get(GEN_TEX_NUMBER number, GEN_TEXTURE* out);
void gen_tex_set(GEN_TEX_NUMBER number, const GEN_TEXTURE* in);
void gen_tex_load_mipmap(GEN_TEX_NUMBER number, int32_t level, const char* file, const char* alpha_file);
GEN_TEX_NUMBER gen_tex_load(const char* name, const char* file, const char* alpha_file);
void gen_tex_get_image(GEN_TEX_NUMBER number, int32_t level, ZN_BITMAP* bitmap);
void gen_tex_memory_change(GEN_TEX_NUMBER number, int32_t add);
uint32_t gen_tex_get_memory();
void gen_tex_print_list();
