// The page's files, built into the program from tools/ui/assets/ (cmake/embed_files.cmake): the
// HTML, the style, the scripts and the chart library with its licence.  Nothing is fetched at run time.
#pragma once

#include <span>
#include <string_view>

namespace rtuaddr::ui {

struct Asset {
    std::string_view path; // "/index.html", "/vendor/uplot/LICENSE"
    std::string_view type; // the media type it is served with
    std::string_view bytes;
};

extern const std::span<const Asset> uiAssets;

} // namespace rtuaddr::ui
