#include "uilocale.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallChineseUi()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt; // without the translations Qt's texts stay English
}

namespace {
class OwnLocaleFileList : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // Columns of the file system model: 1 size, 2 type, 3 the time of the last change. Its
        // sizes follow the system's locale, and a folder's type has no Chinese text of its own
        // (the file dialog's has).
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (Role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(Index);
            if (Index.column() == 1 && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
            if (Index.column() == 2 && files->isDir(source))
                return QCoreApplication::translate("QFileDialog", "Folder");
            if (Index.column() == 3)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(Index, Role);
    }
};
} // namespace

void ShowDatesInOwnLocale(QFileDialog *Dialog)
{
    if (Dialog)
        Dialog->setProxyModel(new OwnLocaleFileList(Dialog));
}
