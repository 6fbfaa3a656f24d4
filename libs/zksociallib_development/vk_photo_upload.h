#pragma once

// The multipart body of a VK wall-photo upload. The photo comes from a local file under the
// documents or caches folder (or the folders the settings name), no larger than the settings'
// cap; the upload address must be https. A refused upload sends nothing.

#include <string>

namespace sociallib {

inline constexpr char kVKMultipartBoundary[] =
    "*****gfdalfndaslgbvadfnvldfcndfjgvpweamfcdloaewofcdnpaoedmcloasehfnlcd*****";

// The local path of a photo location ("file://" URL or absolute path) when it may be read:
// absolute, no NUL, no ".." segment, inside one of the allowed folders; else empty.
std::string VKPhotoPath(const std::string& location);

// Builds the body into *body; null on success, else the reason it was refused.
const char* BuildVKPhotoUpload(const std::string& location, const std::string& uploadUrl, std::string* body);

}  // namespace sociallib
