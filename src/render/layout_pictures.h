// The site's own pictures that a layout draws (backgrounds, headings, bullets, logo, badge), kept
// between the requests of a long-lived worker. Each is checked against its file's identity
// (device, inode, size, modification time) every time it is asked for, so a picture replaced or
// written over is loaded afresh by the next request. A CGI process keeps nothing.
#pragma once

#include <cstddef>
#include <string>

#include "codec/picture.h"

namespace fm {

// How many bytes the kept pictures may take together, packed (codec/packed_picture); 0, the
// start, keeps nothing. A picture that does not fit is loaded every time.
void KeepLayoutPictures(size_t budget_bytes);

// The picture at `path`, as LoadPicture gives it (and failing as it does): the kept one while its
// file is unchanged, else loaded and kept when it fits.
Picture LoadLayoutPicture(const std::string& path);

}  // namespace fm
