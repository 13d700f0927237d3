#pragma once

#include <algorithm>
#include <cstddef>

#include <rapidjson/reader.h>

namespace fuzz {

// Records how deep arrays and objects nest while RapidJSON reads a text.
struct DepthHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthHandler> {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool Default() { return true; }
    bool StartObject() { return enter(); }
    bool StartArray() { return enter(); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool EndArray(rapidjson::SizeType) { return leave(); }
    bool enter() {
        deepest = std::max(deepest, ++depth);
        return true;
    }
    bool leave() {
        --depth;
        return true;
    }
};

}  // namespace fuzz
