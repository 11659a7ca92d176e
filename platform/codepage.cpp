#include "codepage.h"

#include "ascii_text.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// One conversion descriptor per direction, opened on first use and reset before each call: the
// conversions run at every control call, and opening loads a gconv module.
class Converter
{
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("无法从 ") + from + " 转换到 " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; onInvalid is told of bytes that cannot be converted (at an invalid or an
    // incomplete sequence) and returns how many to skip, appending its replacement to out.
    template <typename OnInvalid> std::string run(std::string_view input, OnInvalid onInvalid)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(input.size() * 2 + 8);
        char buffer[4096];
        auto* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            auto rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ (not convertible) or EINVAL (cut off at the end).
            std::size_t skip = onInvalid(std::string_view(in, inLeft), out);
            if (skip == 0 || skip > inLeft)
                skip = inLeft;
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

QString fromCp936(std::string_view bytes)
{
    thread_local Converter converter("UTF-8", "CP936");
    // One U+FFFD per byte that starts no valid character; the next byte is looked at anew, so an
    // ASCII byte after a broken lead byte survives.
    auto utf8 = converter.run(bytes, [](std::string_view, std::string& out) {
        out += "\xEF\xBF\xBD";
        return std::size_t(1);
    });
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

namespace {

std::string utf8ToCp936(std::string_view utf8)
{
    thread_local Converter converter("CP936", "UTF-8");
    return converter.run(utf8, [](std::string_view rest, std::string& out) {
        out += '?';
        return utf8SequenceLength(static_cast<unsigned char>(rest.front()));
    });
}

} // namespace

std::string toCp936(const QString& text)
{
    // toUtf8 has already turned unpaired surrogates into U+FFFD, which GBK lacks as well.
    auto utf8 = text.toUtf8();
    return utf8ToCp936(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string toCp936(std::string_view bytes, const char* charset)
{
    // Through UTF-8, where the length of a character GBK lacks is known, so each becomes one "?".
    Converter toUtf8("UTF-8", charset);
    auto utf8 = toUtf8.run(bytes, [](std::string_view, std::string& out) {
        out += '?';
        return std::size_t(1);
    });
    return utf8ToCp936(utf8);
}

std::string textForMessage(std::string_view cp936)
{
    const QByteArray utf8 = fromCp936(cp936).toUtf8();
    return hexEscaped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                      "\\x", [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}
