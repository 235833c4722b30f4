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
class OwnLocaleDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // column 3 of the file system model: the time of the last change
        if (Role == Qt::DisplayRole && Index.column() == 3)
            if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(Index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(Index, Role);
    }
};
} // namespace

void ShowDatesInOwnLocale(QFileDialog *Dialog)
{
    if (Dialog)
        Dialog->setProxyModel(new OwnLocaleDates(Dialog));
}
