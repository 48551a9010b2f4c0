#include "kit/base/FlatJsonRecords.hpp"

#include <exception>

#include "kit/base/Json.hpp"

namespace lumo {

// Takes one element of the list: the list's own bracket is already open, so a record
// opens at depth 1 and its nesting counts the list too.
class FlatJsonRecordDecoder::Sax : public nlohmann::json_sax<Json> {
 public:
  explicit Sax(std::span<const std::string_view> names) : names_(names), fields_(names.size()) {}

  void reset() {
    field_ = nullptr;
    depth_ = 1;
    skip_ = 0;
    nesting_ = 1;
    done_ = false;
  }
  bool done() const { return done_; }
  std::span<FlatJsonField> fields() { return fields_; }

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
    if (depth_ == 1) {
      for (auto& f : fields_) f.kind = FlatJsonField::Kind::absent;
      done_ = false;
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
    done_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (++nesting_ > kMaxJsonDepth) return false;
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == 1) return false;  // every element is an object
    nested();
    return true;
  }
  bool end_array() override {
    --nesting_;
    if (skip_ > 0) return --skip_, true;
    return false;  // only a skipped value holds an array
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
    if (depth_ <= 1) return false;  // the element is not an object
    if (field_ == nullptr) return true;
    field_->kind = kind;
    if (text != nullptr) field_->text.assign(*text);  // keeps the slot's buffer
    return true;
  }

  std::span<const std::string_view> names_;
  std::vector<FlatJsonField> fields_;
  FlatJsonField* field_ = nullptr;  // the named field whose value comes next
  int depth_ = 1;                   // 1 in the list, 2 in the record
  int skip_ = 0;                    // depth inside a value that is not read
  int nesting_ = 1;                 // every open array and object, the list's included
  bool done_ = false;
};

FlatJsonRecordDecoder::FlatJsonRecordDecoder(std::span<const std::string_view> names)
    : sax_(std::make_unique<Sax>(names)) {}

FlatJsonRecordDecoder::~FlatJsonRecordDecoder() = default;

bool FlatJsonRecordDecoder::decode(std::string_view element) {
  sax_->reset();
  try {
    return nlohmann::json::sax_parse(element, sax_.get()) && sax_->done();
  } catch (const std::exception&) {
    return false;
  }
}

std::span<FlatJsonField> FlatJsonRecordDecoder::fields() { return sax_->fields(); }

bool FlatJsonRecordDecoder::decodeWholeList(
    std::string_view bytes, const std::function<bool(std::span<FlatJsonField>)>& record) {
  sax_->reset();
  return parseWholeList(bytes, *sax_, [&] { return sax_->done() && record(sax_->fields()); });
}

}  // namespace lumo
