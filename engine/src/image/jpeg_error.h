// libjpeg's error handling for our decoder and encoder: the library's message kept, and a jump back
// to the caller instead of its default exit().
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quorl::image {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void jpeg_fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

}  // namespace quorl::image
