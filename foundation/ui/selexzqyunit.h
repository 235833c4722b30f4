#pragma once
// The four-level administrative region picker that drops down under a field.
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

// Where the picker of size goes under anchor (screen coordinates), kept on the screen.
QPoint SeleXZQYPlace(const QSize &size, const QRect &anchor, const QRect &screen, const QRect &workArea);

class TSeleXZQYForm : public QWidget
{
    Q_OBJECT
public:
    // Rows (ID, NameJC) of one region query on the central service; nothing when it failed.
    using RegionQuery = std::function<std::optional<QList<QPair<int, QString>>>(const QString &sql)>;

    explicit TSeleXZQYForm(QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QComboBox *ComboBox3;
    QComboBox *ComboBox4;
    // Receives the chosen region as its text ("text" property).
    QPointer<QWidget> TargetControl;
    // The region query; the central gateway unless a test replaces it.
    RegionQuery Query;

    bool FillLevel(QComboBox *combo, int parentId, QString select = {});
    void PopupAt(const QString &text, const QRect &rect);
    void Accept();
    QString RegionText() const;

signals:
    void accepted(const QString &region);

protected:
    bool event(QEvent *e) override;

private:
    void levelChosen(int level);
    void clearFrom(int level);
    QComboBox *m_levels[4];
};
