#include "codepage.h"

#include "ascii_text.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace {

// Every conversion runs between a character set and the C library's own wide characters
// (host-order UCS-4), in one step. glibc runs a conversion between two other character sets as
// two steps through them, and a character that the second step cannot take makes it convert the
// rest of its buffer again: each such character cost as much as a whole buffer.
constexpr const char* wide = "WCHAR_T";
static_assert(sizeof(wchar_t) == 4, "the C library's wide characters are UCS-4");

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

    // Converts input into Out (a string of the target's units); at bytes that cannot be
    // converted (an invalid or an incomplete sequence, or a character the target lacks),
    // skip bytes are skipped and replacement is appended in their place.
    template <typename Out>
    Out run(std::string_view input, std::size_t skip, typename Out::value_type replacement)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        Out out;
        using Unit = typename Out::value_type;
        Unit buffer[4096];
        auto* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            auto* outPtr = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof buffer;
            const auto rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            out.append(buffer, static_cast<std::size_t>(reinterpret_cast<Unit*>(outPtr) - buffer));
            if (rc != static_cast<std::size_t>(-1) || err == E2BIG)
                continue;
            // EILSEQ (not convertible) or EINVAL (cut off at the end).
            const std::size_t skipped = std::min(skip, inLeft);
            in += skipped;
            inLeft -= skipped;
            out.push_back(replacement);
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// The characters of code page 936's byte pairs, read once from the C library's converter: a
// table decodes every text in one pass, and a byte that is not GBK costs no more than one that
// is (the converter, stopped at each such byte, took some ten times as long per byte).
class DoubleByteTable
{
public:
    static const DoubleByteTable& get()
    {
        static const DoubleByteTable table;
        return table;
    }

    // The character of the pair lead, trail; 0 when it is none.
    char16_t pair(unsigned char lead, char trail) const
    {
        const auto t = static_cast<unsigned char>(trail);
        if (lead < firstLead || lead > lastLead || t < firstTrail || t > lastTrail)
            return 0;
        return chars_[(lead - firstLead) * trails + (t - firstTrail)];
    }

private:
    static constexpr unsigned firstLead = 0x81, lastLead = 0xFE;
    static constexpr unsigned firstTrail = 0x40, lastTrail = 0xFE;
    static constexpr unsigned trails = lastTrail - firstTrail + 1;

    DoubleByteTable() : chars_((lastLead - firstLead + 1) * trails)
    {
        std::string pairs;
        pairs.reserve(chars_.size() * 2);
        for (unsigned lead = firstLead; lead <= lastLead; ++lead)
            for (unsigned trail = firstTrail; trail <= lastTrail; ++trail)
                pairs += {static_cast<char>(lead), static_cast<char>(trail)};
        // Each pair that is no character stands for itself, so that each gives one unit.
        Converter converter(wide, "CP936");
        const std::u32string decoded = converter.run<std::u32string>(pairs, 2, U'\0');
        if (decoded.size() != chars_.size())
            throw std::runtime_error("iconv decodes code page 936 byte pairs unexpectedly");
        for (std::size_t i = 0; i < chars_.size(); ++i)
            chars_[i] = decoded[i] <= 0xFFFF ? static_cast<char16_t>(decoded[i]) : 0;
    }

    std::vector<char16_t> chars_;
};

// Wide characters to code page 936: one "?" for each that GBK lacks. ASCII is code page 936 as it
// stands and is copied: the C library's encoder takes longer over an ASCII character than over a
// Chinese one. Short ASCII runs go to the converter with the rest, as each call costs more.
std::string wideToCp936(std::u32string_view text)
{
    thread_local Converter converter("CP936", wide);
    const auto convert = [](std::u32string_view part) {
        return converter.run<std::string>(
            std::string_view(reinterpret_cast<const char*>(part.data()), part.size() * 4), 4, '?');
    };
    constexpr std::size_t copiedRun = 16;
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t converted = 0; // text before it is in out
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && text[run] < 0x80)
            ++run;
        if (run - i >= copiedRun || run == text.size()) {
            if (converted < i)
                out += convert(text.substr(converted, i - converted));
            for (std::size_t k = i; k < run; ++k)
                out.push_back(static_cast<char>(text[k]));
            converted = run;
        }
        i = run + 1;
    }
    if (converted < text.size())
        out += convert(text.substr(converted));
    return out;
}

// UTF-8 as wide characters; each byte that starts no valid sequence (a stray continuation byte,
// an overlong form, a surrogate, cut off) becomes one "?", as the C library's decoder takes them
// (a four-byte form past U+10FFFF is one character, which GBK lacks). Decoded here: the
// converter, stopped at each such byte, took as long for it as for hundreds of others.
std::u32string wideFromUtf8(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0)
            length = 2, c = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, c = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, c = lead & 0x07, least = 0x10000;
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid && c >= least && (c < 0xD800 || c > 0xDFFF)) {
            out.push_back(c);
            i += length;
        } else {
            out.push_back(U'?');
            ++i;
        }
    }
    return out;
}

} // namespace

QString fromCp936(std::string_view bytes)
{
    // One U+FFFD per byte that starts no valid character; the next byte is looked at anew, so an
    // ASCII byte after a broken lead byte survives.
    const DoubleByteTable& table = DoubleByteTable::get();
    std::u16string text;
    text.reserve(bytes.size());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            text.push_back(c);
        } else if (const char16_t pair = i + 1 < n ? table.pair(c, bytes[i + 1]) : 0) {
            text.push_back(pair);
            ++i;
        } else {
            text.push_back(c == 0x80 ? u'\u20AC' : u'\uFFFD');
        }
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toCp936(const QString& text)
{
    // toUcs4 has already turned unpaired surrogates into U+FFFD, which GBK lacks as well.
    const QList<uint> ucs4 = text.toUcs4();
    static_assert(sizeof(uint) == sizeof(char32_t));
    return wideToCp936(std::u32string_view(reinterpret_cast<const char32_t*>(ucs4.constData()),
                                           static_cast<std::size_t>(ucs4.size())));
}

std::string toCp936(std::string_view bytes, const char* charset)
{
    // Through wide characters, where each character GBK lacks is one unit, so it becomes one "?".
    if (std::string_view(charset) == "UTF-8")
        return wideToCp936(wideFromUtf8(bytes));
    Converter toWide(wide, charset);
    return wideToCp936(toWide.run<std::u32string>(bytes, 1, U'?'));
}

namespace {

// The byte that a percent escape at address[at] stands for, or -1 when there is none there.
int escapedByte(std::string_view address, std::size_t at)
{
    if (at + 2 >= address.size() || address[at] != '%')
        return -1;
    const int high = hexDigitValue(address[at + 1]), low = hexDigitValue(address[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace

QString addressFromEscapedCp936(std::string_view address)
{
    QString text;
    text.reserve(static_cast<qsizetype>(address.size()));
    std::size_t i = 0;
    while (i < address.size()) {
        const int lead = escapedByte(address, i);
        if (lead < 0x80) {
            text.append(QChar(static_cast<unsigned char>(address[i])));
            ++i;
            continue;
        }
        // The second byte: another escape of a byte above 127, or a plain byte (an ASCII trail
        // byte such as "@" in 0x81 0x40, which engines leave unescaped). An escaped ASCII byte
        // stays as written, so it is no trail byte.
        const std::size_t next = i + 3;
        int trail = -1;
        std::size_t after = next;
        if (const int escaped = escapedByte(address, next); escaped >= 0x80) {
            trail = escaped;
            after = next + 3;
        } else if (escaped < 0 && next < address.size()) {
            trail = static_cast<unsigned char>(address[next]);
            after = next + 1;
        }
        if (trail >= 0) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString character = fromCp936(std::string_view(pair, 2));
            if (character.size() == 1 && character != QChar(0xFFFD) &&
                toCp936(character) == std::string_view(pair, 2)) {
                text.append(character);
                i = after;
                continue;
            }
        }
        text.append(QLatin1String(address.data() + i, 3));
        i = next;
    }
    return text;
}

std::string textForMessage(std::string_view cp936)
{
    const QByteArray utf8 = fromCp936(cp936).toUtf8();
    return hexEscaped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                      "\\x", [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}
