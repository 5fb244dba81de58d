/*
 * Builds a modal dialog that shows a root folder's subfolders as a tree and gives back the path of
 * the selected node. FillFolderTree clears the tree and the name list, adds an optional root node,
 * then lists the subfolders and hangs each one under the node whose stored path equals the entry's
 * parent path, found by FindTreeNodeByPath. Every node keeps its path in the item data under
 * kPathRole, which is what GetSelectedFolder and FindTreeNodeByPath read. Siblings are inserted in
 * caption order, so the tree needs no sort afterwards.
 */
#include "lib/widgets/NovixSelectDirectoryFormUnit.h"

#include <functional>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "lib/NovixFileUtils.h"
#include "lib/NovixTextOrder.h"

namespace {

// Where a node keeps the path it refers to.
constexpr int kPathRole = Qt::UserRole;

std::string WithoutTrailingSlash(std::string path) {
  // The size > 1 test keeps a lone "/" as the root path instead of emptying it.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// Siblings stay sorted by caption as nodes are added, in the order of every list of names (the
// category tree's among them).
bool CaptionBefore(const QString& a, const QString& b) {
  return CompareTextForUser(a, b) < 0;
}

template <class AddAt>
void InsertSorted(QTreeWidgetItem* item, int count, const std::function<QString(int)>& captionAt,
                  AddAt addAt) {
  int at = 0;
  // The loop walks past every sibling that does not sort after the new caption, so a caption equal
  // to existing ones goes after them, in the order added.
  while (at < count && !CaptionBefore(item->text(0), captionAt(at)))
    ++at;
  addAt(at);
}

}  // namespace

TNovixSelectDirectoryForm::TNovixSelectDirectoryForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(QString::fromUtf8("Выбор каталога"));
  resize(390, 358);

  GridPanel = new QWidget(this);
  PathTreeView = new QTreeWidget(GridPanel);
  PathTreeView->setHeaderHidden(true);
  PathTreeView->setMinimumWidth(150);
  PathTreeView->setIndentation(19);
  // With no editing, captions stay as FillFolderTree set them.
  PathTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* gridLayout = new QVBoxLayout(GridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->addWidget(PathTreeView);

  InfoPanel = new QWidget(this);
  InfoPanel->setFixedHeight(54);
  InfoLabel = new QLabel(InfoPanel);
  InfoLabel->setWordWrap(true);
  InfoLabel->setForegroundRole(QPalette::Highlight);
  auto* infoLayout = new QVBoxLayout(InfoPanel);
  infoLayout->addWidget(InfoLabel);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setFixedHeight(41);
  OkButton = new QPushButton(QString::fromUtf8("Ok"), ButtonPanel);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("Отмена"), ButtonPanel);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Stretch 1 gives the tree all the height that the two fixed-height panels leave.
  layout->addWidget(GridPanel, 1);
  layout->addWidget(InfoPanel);
  layout->addWidget(ButtonPanel);
}

void TNovixSelectDirectoryForm::FillFolderTree(const std::string& RootFolderPath,
                                               const std::string& RootCaption,
                                               const std::string& InfoText) {
  InfoLabel->setText(QString::fromStdString(InfoText));
  RootFolder.clear();
  PathTreeView->clear();
  FolderList.Clear();
  if (!RootCaption.empty()) {
    // The root path is stored without a trailing slash so that it matches parent paths, which are
    // cut the same way.
    RootFolder = WithoutTrailingSlash(RootFolderPath);
    auto* root = new QTreeWidgetItem({QString::fromStdString(RootCaption)});
    root->setData(0, kPathRole, QString::fromStdString(RootFolder));
    PathTreeView->addTopLevelItem(root);
  }
  ListSubfolders(FolderList, RootFolderPath, true);
  for (const std::string& entry : FolderList) {
    // E.g. the entry "/r/a/b" gives the caption "b" and the parent path "/r/a"; an entry without a
    // slash has no parent path and goes to the top level.
    const std::size_t slash = entry.find_last_of('/');
    const std::string caption = slash == std::string::npos ? entry : entry.substr(slash + 1);
    const std::string parentPath =
        slash == std::string::npos ? std::string() : WithoutTrailingSlash(entry.substr(0, slash));
    QTreeWidgetItem* parent = nullptr;
    // A parent must already have a node when its child is read; without one, parent stays null and
    // the child becomes a top-level node.
    if (!parentPath.empty())
      FindTreeNodeByPath(parent, PathTreeView, parentPath);
    auto* node = new QTreeWidgetItem({QString::fromStdString(caption)});
    node->setData(0, kPathRole, QString::fromStdString(entry));
    if (parent)
      InsertSorted(
          node, parent->childCount(), [parent](int i) { return parent->child(i)->text(0); },
          [parent, node](int at) { parent->insertChild(at, node); });
    else
      InsertSorted(
          node, PathTreeView->topLevelItemCount(),
          [this](int i) { return PathTreeView->topLevelItem(i)->text(0); },
          [this, node](int at) { PathTreeView->insertTopLevelItem(at, node); });
  }
  PathTreeView->expandAll();
}

std::string TNovixSelectDirectoryForm::GetSelectedFolder() const {
  const QList<QTreeWidgetItem*> selected = PathTreeView->selectedItems();
  if (selected.isEmpty())
    return {};
  const QVariant path = selected.front()->data(0, kPathRole);
  // A node without a stored path gives an empty string, as no selection does.
  return path.isValid() ? path.toString().toStdString() : std::string();
}

bool FindTreeNodeByPath(QTreeWidgetItem*& Node, const QTreeWidget* TreeView,
                        const std::string& Path) {
  // Node is reset first, so a caller sees null on every false return, including a null tree.
  Node = nullptr;
  if (!TreeView)
    return false;
  const QString wanted = QString::fromStdString(Path);
  // Depth first, each node before its children and the top-level items in order, so the first
  // match in that order is the one returned.
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    if (item->data(0, kPathRole).toString() == wanted)
      return item;
    for (int i = 0; i < item->childCount(); ++i)
      if (QTreeWidgetItem* found = walk(item->child(i)))
        return found;
    return static_cast<QTreeWidgetItem*>(nullptr);
  };
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
    if ((Node = walk(TreeView->topLevelItem(i))))
      return true;
  return false;
}
