/* The one compiled copy of stb_vorbis in the engine, wrapped by wux_decoder_stbvorbis. */
#define STB_VORBIS_NO_STDIO 1
#include <stb/stb_vorbis.h>
