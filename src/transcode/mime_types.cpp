/*
 * Maps a file name to a Content-Type through a case-insensitive linear scan of a fixed table of
 * thirty extensions, with kOctetStream for anything the table lacks.
 */
#include "transcode/mime_types.h"

#include <array>
#include <utility>

#include "transcode/ascii_case.h"

namespace varnel {

namespace {

// No extension appears twice, so the order of the pairs does not matter. par2 is listed even
// though it maps to the same type as the fallback.
constexpr std::array<std::pair<TByteView, TByteView>, 30> kTypes = {{
    {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},         {"jpe", "image/jpeg"},
    {"png", "image/png"},       {"gif", "image/gif"},           {"webp", "image/webp"},
    {"bmp", "image/bmp"},       {"tif", "image/tiff"},          {"tiff", "image/tiff"},
    {"avif", "image/avif"},     {"txt", "text/plain"},          {"nfo", "text/plain"},
    {"sfv", "text/plain"},      {"nzb", "application/x-nzb"},   {"pdf", "application/pdf"},
    {"zip", "application/zip"}, {"rar", "application/vnd.rar"}, {"7z", "application/x-7z-compressed"},
    {"gz", "application/gzip"}, {"tar", "application/x-tar"},   {"par2", "application/octet-stream"},
    {"mp3", "audio/mpeg"},      {"flac", "audio/flac"},         {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},       {"mp4", "video/mp4"},           {"mkv", "video/x-matroska"},
    {"avi", "video/x-msvideo"}, {"webm", "video/webm"},         {"epub", "application/epub+zip"},
}};

}  // namespace

TByteView MimeTypeOfName(TByteView name) {
    // The last dot decides: "show.tar.gz" gives "gz" and so application/gzip, and "photo.JPG"
    // matches "jpg" through SameAscii.
    const std::size_t dot = name.rfind('.');
    if (dot == TByteView::npos) return kOctetStream;
    const TByteView extension = name.substr(dot + 1);
    for (const auto& [known, type] : kTypes)
        if (SameAscii(extension, known)) return type;
    return kOctetStream;
}

}  // namespace varnel
