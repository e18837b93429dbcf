// Preloaded into zmyrk-replay by a test (LD_PRELOAD): zlib's deflater failing as it may when
// memory runs out or a stream goes wrong, chosen by ZMYRK_ZLIB_FAILS: "init" (deflateInit2
// finds no memory) or "deflate" (deflate reports a broken stream). Anything else is zlib's own.
#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

bool fails(const char* what) {
  const char* chosen = std::getenv("ZMYRK_ZLIB_FAILS");
  return chosen != nullptr && std::strcmp(chosen, what) == 0;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int deflateInit2_(z_streamp strm, int level, int method, int window_bits, int mem_level,
                             int strategy, const char* version, int stream_size) {
  if (fails("init")) return Z_MEM_ERROR;
  using F = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  return real<F>("deflateInit2_")(strm, level, method, window_bits, mem_level, strategy, version,
                                  stream_size);
}

extern "C" int deflate(z_streamp strm, int flush) {
  if (fails("deflate")) return Z_STREAM_ERROR;
  return real<int (*)(z_streamp, int)>("deflate")(strm, flush);
}
