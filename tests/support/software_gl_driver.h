#pragma once
// Mesa's software driver, where CMake found it for this architecture; empty
// when it found none. The drawing tests and the programs the end-to-end tests
// start keep it loaded.
namespace vwtest {

inline const char* softwareGLDriver() {
#ifdef VW_SWRAST_DRI
    return VW_SWRAST_DRI;
#else
    return "";
#endif
}

}  // namespace vwtest
