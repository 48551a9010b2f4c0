// Entering the hosted model's API key, kept in the keyring, never in a file.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppDelegate.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "kit/shell/HostedKeyInput.hpp"

namespace lumo {

std::string AppDelegate::apiKeyMenuTitle() {
  KeychainStore* keychain = services_.keychain;
  // What the keyring's worker cached (it reads the key at launch): the menu is built and
  // opened on the main thread, which never waits on the keyring's helper.
  return StatusMenuModel::apiKeyMenuTitle(isPreview() || !keychain, [keychain] {
    const auto known = keychain->knownAPIKey();
    return known && known->has_value();
  });
}

void AppDelegate::setAPIKey() {
  auto* dialog = new QDialog;
  dialog->setObjectName("apiKeyDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Lumo");
  auto* layout = new QVBoxLayout(dialog);
  auto* message = new QLabel("Anthropic API key", dialog);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  auto* info = new QLabel(
      "Lumo uses Claude to read your day and draft replies. The key is stored in your keyring "
      "— encrypted, on-device, never in a file.\nGet one at https://console.anthropic.com/.",
      dialog);
  info->setObjectName("apiKeyInfo");
  info->setTextFormat(Qt::PlainText);
  info->setWordWrap(true);
  // The address reads as one piece: the text is at least as wide as its line.
  info->setMinimumWidth(
      info->fontMetrics().horizontalAdvance("Get one at https://console.anthropic.com/.") + 2);
  auto* field = new QLineEdit(dialog);
  field->setObjectName("apiKeyField");
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText("sk-ant-…");
  field->setFixedSize(320, 24);
  if (services_.keychain && !isPreview()) {
    const auto known = services_.keychain->knownAPIKey();
    field->setText(QString::fromStdString(known ? known->value_or("") : ""));
  }
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton("Save", QDialogButtonBox::AcceptRole)->setObjectName("save");
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
  layout->addWidget(message);
  layout->addWidget(info);
  layout->addWidget(field);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(dialog, &QDialog::accepted, this,
          [this, field] { saveAPIKey(field->text().toStdString()); });
  field->setFocus();
  dialog->open();
  dialog->raise();
  dialog->activateWindow();
}

bool AppDelegate::saveAPIKey(const std::string& typed) {
  const auto input = HostedKeyInput::check(typed);
  if (input.verdict == HostedKeyInput::Verdict::nothing) return false;
  if (input.verdict == HostedKeyInput::Verdict::refused) {
    showToast(HostedKeyInput::refusedToast, 8);
    return false;
  }
  if (!services_.keychain || isPreview() ||
      !services_.keychain->write(input.key, KeychainStore::apiKeyAccount)) {
    showToast(
        "Couldn't save the key\nThe keyring refused the write — try again, or check that "
        "it is unlocked.",
        8);
    return false;
  }
  showToast(
      "Lumo's brain is online\nKey saved to your keyring — reading your day and drafting "
      "replies now.",
      7);
  // The toast promises a reading: it starts now, and announces what it staged.
  runDistill(true);
  return true;
}

}  // namespace lumo
