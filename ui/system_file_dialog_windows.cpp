#include <windows.h>
#include <shobjidl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "ui/system_file_dialog.h"

namespace i2v {

namespace {

// Releases a COM object when it goes.
template <typename T>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  T** Out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

const wchar_t* Wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

}  // namespace

std::optional<bool> ExecuteSystemFileDialog(QWidget* parent, bool save, FileDialogChoice& choice) {
  // Off the Windows platform (the offscreen one the tests run on) there is
  // no window for the system's dialog to belong to.
  if (QGuiApplication::platformName() != QLatin1String("windows")) return std::nullopt;

  // Qt has set up COM for this thread already; a second call only counts.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  struct ComScope {
    bool owned;
    ~ComScope() {
      if (owned) CoUninitialize();
    }
  } scope{SUCCEEDED(com)};

  ComPointer<IFileDialog> dialog;
  if (FAILED(CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                              CLSCTX_INPROC_SERVER, IID_IFileDialog,
                              reinterpret_cast<void**>(dialog.Out())))) {
    return std::nullopt;
  }

  // The class library's defaults: no overwrite question, the file (and its
  // folder) need not exist; no extension is added, as none is set.
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options &= ~(FOS_OVERWRITEPROMPT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_CREATEPROMPT);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  dialog->SetOptions(options);

  // "text|patterns|text|patterns": each entry shows its text and filters on
  // its patterns, which the system reads joined by ";" as they stand.
  const QStringList parts = choice.filter.split(u'|');
  std::vector<QString> texts;
  std::vector<COMDLG_FILTERSPEC> specs;
  texts.reserve(parts.size());
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    texts.push_back(parts[i]);
    texts.push_back(parts[i + 1]);
  }
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    specs.push_back(COMDLG_FILTERSPEC{Wide(texts[i]), Wide(texts[i + 1])});
  }
  if (!specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    const int index =
        choice.filterIndex >= 1 && choice.filterIndex <= static_cast<int>(specs.size())
            ? choice.filterIndex
            : 1;
    dialog->SetFileTypeIndex(static_cast<UINT>(index));
  }

  if (!choice.fileName.isEmpty()) {
    const QFileInfo info(choice.fileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    ComPointer<IShellItem> folderItem;
    if (SUCCEEDED(SHCreateItemFromParsingName(Wide(folder), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folderItem.Out())))) {
      dialog->SetFolder(folderItem.get());
    }
    const QString name = info.fileName();
    dialog->SetFileName(Wide(name));
  }

  HWND owner = nullptr;
  if (parent != nullptr) owner = reinterpret_cast<HWND>(parent->window()->winId());
  if (FAILED(dialog->Show(owner))) return false;  // cancelled (or failed to show)

  ComPointer<IShellItem> result;
  if (FAILED(dialog->GetResult(result.Out()))) return false;
  wchar_t* path = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return false;
  choice.fileName = QDir::fromNativeSeparators(QString::fromWCharArray(path));
  CoTaskMemFree(path);
  UINT index = 0;
  if (SUCCEEDED(dialog->GetFileTypeIndex(&index)) && index >= 1)
    choice.filterIndex = static_cast<int>(index);
  return true;
}

// No folder can be made below a file: the program's own file will do.
QString NowhereFolder() {
  return QCoreApplication::applicationFilePath() + QStringLiteral("/keeps-no-settings");
}

}  // namespace i2v
