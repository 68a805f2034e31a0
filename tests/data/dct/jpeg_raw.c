/* Fixture helper over libjpeg: decodes a JPEG into raw interleaved samples (accurate integer
 * transform, upsampling by replication; CMYK kept as CMYK, or with "raw" the components as
 * stored, YCbCr untransformed), or encodes raw CMYK samples as a four-component JPEG with or
 * without the YCCK transform. */
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>

static int Decode(const char* in, const char* out, int raw) {
  FILE* f = fopen(in, "rb");
  FILE* o = fopen(out, "wb");
  if (!f || !o) return 1;
  struct jpeg_decompress_struct d;
  struct jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  /* These settings go between jpeg_read_header, which fills in defaults from the file, and
     jpeg_start_decompress, which fixes the output format from them. */
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  if (raw)
    d.out_color_space = d.jpeg_color_space;
  else if (d.jpeg_color_space == JCS_YCCK || d.jpeg_color_space == JCS_CMYK)
    d.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&d);
  /* output_width and output_components are set only by jpeg_start_decompress; for example, a
     100-pixel-wide CMYK image gives 400 bytes per row. */
  size_t row = (size_t)d.output_width * d.output_components;
  JSAMPLE* buf = malloc(row);
  /* Each scanline passes through the one-row buffer, so the output file is row times output_height
     bytes. */
  while (d.output_scanline < d.output_height) {
    jpeg_read_scanlines(&d, &buf, 1);
    fwrite(buf, 1, row, o);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(buf);
  fclose(f);
  fclose(o);
  return 0;
}

/* The input holds w * h * 4 bytes, one row of w four-byte pixels after another. */
static int EncodeCmyk(const char* in, int w, int h, int ycck, const char* out) {
  FILE* f = fopen(in, "rb");
  FILE* o = fopen(out, "wb");
  if (!f || !o) return 1;
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, o);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  /* jpeg_set_defaults reads in_color_space, so it must come after it; jpeg_set_colorspace then
     picks the stored space, YCCK when ycck is nonzero. */
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
  /* TRUE forces baseline quantization tables, with every entry limited to 8 bits. */
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  JSAMPLE* buf = malloc((size_t)w * 4);
  while (c.next_scanline < c.image_height) {
    if (fread(buf, 1, (size_t)w * 4, f) != (size_t)w * 4) return 1;
    jpeg_write_scanlines(&c, &buf, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(buf);
  fclose(f);
  fclose(o);
  return 0;
}

int main(int argc, char** argv) {
  /* Only the mode's first letter is compared; every other argument form gets the usage text and
     status 2. */
  if (argc == 4 && argv[1][0] == 'd') return Decode(argv[2], argv[3], 0);
  if (argc == 4 && argv[1][0] == 'r') return Decode(argv[2], argv[3], 1);
  if (argc == 7 && argv[1][0] == 'e') return EncodeCmyk(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6]);
  fprintf(stderr, "usage: jpeg_raw decode|raw in.jpg out.raw | encode in.cmyk w h ycck out.jpg\n");
  return 2;
}
