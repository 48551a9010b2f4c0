#pragma once
// Finds canary words wherever a day may have left them: in files under a folder and in
// captured output, as plain text or in a simple encoding. Case is ignored; UTF-16 (both byte
// orders), Base64 (all three alignments), JSON \u escapes and percent-encoding are searched
// as spelled, and gzip and zlib streams are inflated and searched again.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

class CanaryScan {
 public:
  struct Hit {
    std::string where;     // a file path, or the name given to a text
    std::string canary;    // the canary as given
    std::string encoding;  // "plain", "utf-16le", "base64", "gzip/plain", …
    bool operator==(const Hit&) const = default;
  };

  explicit CanaryScan(std::vector<std::string> canaries) : canaries_(std::move(canaries)) {}

  // Every hit in `bytes`, named `where`.
  std::vector<Hit> scanText(const std::string& where, const std::string& bytes) const {
    std::vector<Hit> hits;
    scanInto(where, bytes, "", hits);
    return hits;
  }

  // Every hit in every regular file below each root (links not followed; unreadable files
  // and folders skipped). `opener` may turn a file's bytes into more texts to search (a
  // sealed store opened with its key); those hits are named "<encoding>" "opened/…".
  std::vector<Hit> scanFolders(
      const std::vector<std::filesystem::path>& roots,
      const std::function<std::vector<std::string>(const std::filesystem::path&,
                                                   const std::string&)>& opener = {}) const {
    std::vector<Hit> hits;
    namespace fs = std::filesystem;
    for (const auto& root : roots) {
      std::error_code ec;
      const auto options = fs::directory_options::skip_permission_denied;
      for (fs::recursive_directory_iterator it(root, options, ec), end; !ec && it != end;
           it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::string where = it->path().string();
        scanInto(where, bytes, "", hits);
        if (opener)
          for (const auto& opened : opener(it->path(), bytes))
            scanInto(where, opened, "opened/", hits);
      }
    }
    return hits;
  }

  static std::string describe(const std::vector<Hit>& hits) {
    std::string out;
    for (const auto& hit : hits)
      out += "\n  " + hit.canary + " (" + hit.encoding + ") in " + hit.where;
    return out;
  }

  // Standard Base64 of `bytes`.
  static std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
      const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                         (unsigned char)bytes[i + 2];
      for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
      const unsigned n = (unsigned char)bytes[i] << 16;
      out += kAlphabet[(n >> 18) & 63];
      out += kAlphabet[(n >> 12) & 63];
      out += "==";
    } else if (i + 2 == bytes.size()) {
      const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
      for (int shift : {18, 12, 6}) out += kAlphabet[(n >> shift) & 63];
      out += '=';
    }
    return out;
  }

  // The zlib or gzip stream starting at `bytes`, inflated (at most `limit` bytes); none
  // when it does not inflate.
  static std::optional<std::string> inflateAt(const std::string& bytes, std::size_t offset,
                                              std::size_t limit = 64u << 20) {
    z_stream stream{};
    // 32 + 15: zlib or gzip, told apart by the header.
    if (inflateInit2(&stream, 32 + 15) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
    stream.avail_in = static_cast<uInt>(bytes.size() - offset);
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK && out.size() < limit) {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = inflate(&stream, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
      if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END && out.empty()) return std::nullopt;
    return out;
  }

 private:
  static std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }
  static std::string utf16(const std::string& ascii, bool littleEndian) {
    std::string out;
    for (char c : ascii) {
      if (littleEndian) {
        out += c;
        out += '\0';
      } else {
        out += '\0';
        out += c;
      }
    }
    return out;
  }
  static std::string jsonEscaped(const std::string& ascii, bool upper) {
    std::string out;
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    const char* digits = upper ? kUpper : kLower;
    for (unsigned char c : ascii) {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }
  static std::string percentEncoded(const std::string& ascii) {
    std::string out;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned char c : ascii) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  }
  // The part of base64(prefix + canary) that depends on the canary alone, for each of the
  // three alignments a canary can have inside a longer stream.
  static std::vector<std::string> base64Forms(const std::string& canary) {
    std::vector<std::string> forms;
    for (std::size_t pad = 0; pad < 3; ++pad) {
      const std::string encoded = base64(std::string(pad, '\0') + canary);
      const std::size_t skip = pad == 0 ? 0 : 4;  // the quad holding the padding
      const std::size_t whole = ((pad + canary.size()) / 3) * 4;
      if (whole > skip + 4) forms.push_back(encoded.substr(skip, whole - skip));
    }
    return forms;
  }

  void scanInto(const std::string& where, const std::string& bytes, const std::string& layer,
                std::vector<Hit>& hits) const {
    const std::string folded = lower(bytes);
    for (const auto& canary : canaries_) {
      const std::string c = lower(canary);
      auto found = [&](const std::string& encoding) {
        hits.push_back({where, canary, layer + encoding});
      };
      if (folded.find(c) != std::string::npos) found("plain");
      if (folded.find(utf16(c, true)) != std::string::npos) found("utf-16le");
      if (folded.find(utf16(c, false)) != std::string::npos) found("utf-16be");
      if (folded.find(lower(jsonEscaped(canary, false))) != std::string::npos) found("json-escape");
      if (folded.find(lower(percentEncoded(canary))) != std::string::npos) found("percent");
      for (const auto& spelling : {canary, lower(canary), upperCase(canary)}) {
        bool hit = false;
        for (const auto& form : base64Forms(spelling))
          hit = hit || bytes.find(form) != std::string::npos;
        if (hit) {
          found("base64");
          break;
        }
      }
    }
    if (!layer.empty() && layer.size() > 32) return;  // no deeper than a few nested streams
    for (std::size_t at = 0; at + 2 < bytes.size(); ++at) {
      const auto b0 = static_cast<unsigned char>(bytes[at]);
      const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
      const bool gzip = b0 == 0x1f && b1 == 0x8b && static_cast<unsigned char>(bytes[at + 2]) == 8;
      const bool zlib = b0 == 0x78 && (b1 == 0x01 || b1 == 0x5e || b1 == 0x9c || b1 == 0xda);
      if (!gzip && !zlib) continue;
      const auto inflated = inflateAt(bytes, at);
      if (inflated && !inflated->empty())
        scanInto(where, *inflated, layer + (gzip ? "gzip/" : "zlib/"), hits);
    }
  }
  static std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
  }

  std::vector<std::string> canaries_;
};

}  // namespace lumo::test
