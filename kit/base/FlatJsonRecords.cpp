#include "kit/base/FlatJsonRecords.hpp"

#include <exception>
#include <vector>

#include "kit/base/Json.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {
namespace {

class FlatDecoder : public nlohmann::json_sax<Json> {
 public:
  FlatDecoder(std::span<const std::string_view> names,
              const std::function<bool(std::span<FlatJsonField>)>& record)
      : names_(names), record_(record), fields_(names.size()) {}

  bool null() override { return scalar(FlatJsonField::Kind::null, nullptr); }
  bool boolean(bool) override { return scalar(FlatJsonField::Kind::other, nullptr); }
  bool number_integer(number_integer_t) override {
    return scalar(FlatJsonField::Kind::other, nullptr);
  }
  bool number_unsigned(number_unsigned_t) override {
    return scalar(FlatJsonField::Kind::other, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(FlatJsonField::Kind::other, nullptr);
  }
  bool string(string_t& value) override { return scalar(FlatJsonField::Kind::text, &value); }
  bool binary(binary_t&) override { return scalar(FlatJsonField::Kind::other, nullptr); }

  bool start_object(std::size_t) override {
    if (++nesting_ > kMaxJsonDepth) return false;
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == 0) return false;  // the list is an array
    if (depth_ == 1) {
      for (auto& f : fields_) f.kind = FlatJsonField::Kind::absent;
      depth_ = 2;
      return true;
    }
    nested();
    return true;
  }
  bool end_object() override {
    --nesting_;
    if (skip_ > 0) return --skip_, true;
    depth_ = 1;
    return record_(fields_);
  }
  bool start_array(std::size_t) override {
    if (++nesting_ > kMaxJsonDepth) return false;
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) return false;  // every element is an object
    nested();
    return true;
  }
  bool end_array() override {
    --nesting_;
    if (skip_ > 0) return --skip_, true;
    depth_ = 0;
    return true;
  }
  bool key(string_t& name) override {
    if (skip_ > 0) return true;
    field_ = nullptr;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) {
        field_ = &fields_[i];
        break;
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // An array or object where a field's value stands: skipped to its end.
  void nested() {
    if (field_ != nullptr) field_->kind = FlatJsonField::Kind::other;
    skip_ = 1;
  }

  bool scalar(FlatJsonField::Kind kind, const std::string* text) {
    if (skip_ > 0) return true;
    if (depth_ <= 1) return false;  // not a list of objects
    if (field_ == nullptr) return true;
    field_->kind = kind;
    if (text != nullptr) field_->text.assign(*text);  // keeps the slot's buffer
    return true;
  }

  std::span<const std::string_view> names_;
  const std::function<bool(std::span<FlatJsonField>)>& record_;
  std::vector<FlatJsonField> fields_;
  FlatJsonField* field_ = nullptr;  // the named field whose value comes next
  int depth_ = 0;                   // 0 outside, 1 in the list, 2 in a record
  int skip_ = 0;                    // depth inside a value that is not read
  int nesting_ = 0;                 // every open array and object
};

}  // namespace

bool decodeFlatJsonRecords(std::string_view bytes, std::span<const std::string_view> names,
                           const std::function<bool(std::span<FlatJsonField>)>& record) {
  // As parseJson: invalid UTF-8 is refused, and so is nesting past kMaxJsonDepth (counted
  // as the parse goes rather than in a pass of its own over the bytes).
  if (!utf8::isValid(bytes)) return false;
  FlatDecoder decoder(names, record);
  try {
    return nlohmann::json::sax_parse(bytes, &decoder);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lumo
