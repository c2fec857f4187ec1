#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "render/images/ImageEntries.h"
#include "render/images/Textures.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

void registerImageEntry(const std::string& name, const ImageData& image) {
    if (!imageStore().imageTable) return;
    Script& script = Script::instance();
    ScriptVariable* entry = imageStore().imageTable->addTable(script, name);
    if (!entry) return;
    imageStore().imageEntries[name].push_back(entry);
    entry->addStringConstant(script, "name", name);
    if (ScriptVariable* size = entry->addTable(script, "size")) {
        size->addUnsignedConstant(script, "x", static_cast<unsigned>(image.width));
        size->addUnsignedConstant(script, "y", static_cast<unsigned>(image.height));
    }
    entry->addUnsignedConstant(script, "bytesPerPixel", image.bytesPerPixel);
    entry->addFunction(script, "getValue", imageGetValue);
    entry->addFunction(script, "setValue", imageSetValue);
    entry->addFunction(script, "save", imageSave);
}

ImageData* findListedImage(std::string_view name) { return imageStore().loadedImages.firstNamed(std::string(name)); }

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The byte offset of a pixel whose channels (up to four) lie inside the live buffer; -1
// otherwise. Every read and write of a pixel goes through it, so no image of any depth,
// and none whose buffer is released, is touched outside its bytes.
long pixelOffset(const ImageData& image, int x, int y) {
    if (!image.hasLivePixels() || image.bytesPerPixel == 0) return -1;
    const uint64_t offset = (uint64_t(image.width) * uint64_t(y) + uint64_t(x)) * image.bytesPerPixel;
    if (offset + image.bytesPerPixel > image.dataSize) return -1;
    return static_cast<long>(offset);
}

}  // namespace

PixelValue readImageValue(std::string_view name, float x, float y) {
    PixelValue value;
    const ImageData* image = findListedImage(name);
    if (!image) {
        report("getimagevalueerror");
        return value;
    }
    if (image->bytesPerPixel == 3) value.a = 1;
    if (x < 0 || x >= float(image->width) || y < 0 || y >= float(image->height)) {
        report("get image error: out of bounds x:" + toString<float>(x) + " y:" + toString<float>(y) +
               " on image:" + std::string(name));
        return value;
    }
    if (std::floor(x) != x || std::floor(y) != y) return value;
    const long offset = pixelOffset(*image, int(x), int(y));
    if (offset < 0) {
        report("getimagevalueerror");
        return value;
    }
    const unsigned char* p = image->pixels + offset;
    const uint32_t depth = image->bytesPerPixel;
    if (depth < 3) {
        // Grey (and grey with alpha) images are read at their own size.
        value.r = value.g = value.b = p[0] / 255.0f;
        value.a = depth == 2 ? p[1] / 255.0f : 1.0f;
        return value;
    }
    value.r = p[0] / 255.0f;
    value.g = p[1] / 255.0f;
    value.b = p[2] / 255.0f;
    if (depth >= 4) value.a = p[3] / 255.0f;
    return value;
}

void writeImageValue(std::string_view name, float x, float y, const PixelValue& value, bool withAlpha) {
    ImageData* image = findListedImage(name);
    if (!image) {
        report("saveimageerror");
        return;
    }
    const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    const float r = unit(value.r), g = unit(value.g), b = unit(value.b);
    const float a = withAlpha ? unit(value.a) : 0.0f;
    if (y >= float(image->height)) return report("Error, y>height");
    if (y < 0) return report("Error, y<0");
    if (x >= float(image->width)) return report("Error, x>width");
    if (x < 0) return report("Error, x<0");
    const long offset = pixelOffset(*image, int(x), int(y));
    if (offset < 0) {
        report("saveimageerror");
        return;
    }
    unsigned char* p = image->pixels + offset;
    const uint32_t depth = image->bytesPerPixel;
    if (depth < 3) {
        p[0] = clampedInteger<unsigned char>((r + g + b) / 3.0f * 255.0f);
        if (depth == 2 && withAlpha) p[1] = clampedInteger<unsigned char>(a * 255.0f);
        return;
    }
    p[0] = clampedInteger<unsigned char>(r * 255.0f);
    p[1] = clampedInteger<unsigned char>(g * 255.0f);
    p[2] = clampedInteger<unsigned char>(b * 255.0f);
    if (withAlpha && depth >= 4) p[3] = clampedInteger<unsigned char>(a * 255.0f);
}

// The table is pushed after the arguments are gone (see ScriptResults.h).
int imageGetValue(lua_State* L) {
    PixelValue v;
    {
        ScriptArgs args(L);
        if (args.count() != 3 || !args[1].isTable() || !args[2].isNumber() || !args[3].isNumber()) {
            report("getimagevalue bad args");
            return 0;
        }
        v = readImageValue(args.name(), float(args[2].number()), float(args[3].number()));
    }
    pushNumberTable(L, {{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}});
    return 1;
}

int imageSetValue(lua_State* L) {
    ScriptArgs args(L);
    const int count = args.count();
    // The name is read at once: its read tells a table from anything else.
    std::string_view name;
    bool good = (count == 6 || count == 7) && args.nameEntry(name) != ScriptArgs::NameEntry::NotTable;
    float n[8] = {};  // arguments 2 to 7, each read once where it lies
    for (int i = 2; good && i <= count; ++i) {
        good = lua_type(L, i) == LUA_TNUMBER;
        n[i] = float(lua_tonumber(L, i));
    }
    if (!good) {
        report("set value error, bad args");
        return 0;
    }
    const float x = n[2];
    const float y = n[3];
    if (std::floor(x) != x || std::floor(y) != y) {
        report("error, x and y must be integer values");
        return 0;
    }
    const PixelValue value{n[4], n[5], n[6], n[7]};
    writeImageValue(name, x, y, value, count == 7);
    return 0;
}

int imageSave(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2 || !args[1].isTable() || !args[2].isString()) {
        report("save error, bad args");
        return 0;
    }
    const ImageData* image = findListedImage(args.name());
    // An image whose buffer was released has nothing left to write.
    if (!image || !image->hasLivePixels()) {
        report("SAVE ERROR SOURCE NOT FOUND");
        return 0;
    }
    const Path path(std::string(args[2].text()));
    std::string reason;
    // A name that is no .bmp or .tga file stays unsaid, as ever; a file that could not be
    // written is said with its cause.
    if (!saveImageByType(path, *image, &reason) && !reason.empty())
        report("save error: could not write '" + path.text + "': " + reason);
    return 0;
}
