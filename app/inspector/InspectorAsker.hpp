#pragma once
// Every question the inspector asks before it changes something. The window asks through
// this seam; DialogInspectorAsker puts up the real application-modal dialogs.
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace lumo {

class InspectorAsker {
 public:
  virtual ~InspectorAsker() = default;
  // True when the operator chose `confirmTitle`.
  virtual bool confirm(const std::string& message, const std::string& info,
                       const std::string& confirmTitle) = 0;
  // The text as typed, or nullopt when cancelled.
  virtual std::optional<std::string> askText(const std::string& message, const std::string& info,
                                             const std::string& initial,
                                             const std::string& confirmTitle) = 0;
  // The index of the chosen title, or nullopt when cancelled.
  virtual std::optional<int> choose(const std::string& message, const std::string& info,
                                    const std::vector<std::string>& titles,
                                    const std::string& confirmTitle) = 0;
  // Tells the operator why a change did not happen; returns once it was read.
  virtual void tell(const std::string& message, const std::string& info) = 0;
};

// A small dialog per question: the message, the informative text, an optional field or
// list, the confirming button first and default, "Cancel" (also Esc) last. What is only
// told has one button, "OK".
class DialogInspectorAsker final : public InspectorAsker {
 public:
  explicit DialogInspectorAsker(QWidget* parent) : parent_(parent) {}
  bool confirm(const std::string& message, const std::string& info,
               const std::string& confirmTitle) override;
  std::optional<std::string> askText(const std::string& message, const std::string& info,
                                     const std::string& initial,
                                     const std::string& confirmTitle) override;
  std::optional<int> choose(const std::string& message, const std::string& info,
                            const std::vector<std::string>& titles,
                            const std::string& confirmTitle) override;
  void tell(const std::string& message, const std::string& info) override;

 private:
  QWidget* parent_;
};

}  // namespace lumo
