#pragma once
// The fillers of the people, group and recent lists (one page of 8 rows at a time), the region
// picker of four cascading boxes, and the timer that keeps the web login alive.
#include <QDialog>
#include <QStringList>

class QComboBox;
class SeamTimer;
class TZkQQGroup;

struct TFindZkQQWhere {
    quint8 FindLX = 0;
    QString Findstr;
    QString FindKWord;
    qint16 Page = 1;
    int UID = 0;
    bool NoMore = false;
    int ScrollPos = 0;
};

constexpr int FindPageLen = 8;

bool FillSearchFriends(TZkQQGroup *Group, int Page, int UID, int FindLX, const QString &Findstr, bool &NoMore);
bool FillSearchFriendsWhere(TZkQQGroup *Group, TFindZkQQWhere &Where);
bool FillSearchGroups(TZkQQGroup *Group, TFindZkQQWhere &Where);
bool FillRecent(TZkQQGroup *Group, int UID);

// The condition of the chosen region names (country first); empty without a country. The names
// are quoted, since they come from the server.
QString RegionWhereOf(const QStringList &Names);

class TGetAdressForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetAdressForm(QWidget *parent = nullptr);
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
    SeamTimer *TimerLogTest;
    QString Preset;
    QStringList PresetWords;
    quint8 Target = 0;
    std::function<void(QObject *)> MySele;

    // Downloads a head ("GetHeadPic": size text "20" or "60", kind "G" users); Stream holds the
    // picture bytes, possibly none. True when the request went through.
    static bool GetHeadPic(QByteArray &Stream, int UID, const QString &Size, const QString &Kind);
    void StartLoginWatch();
    QString RegionText() const;
    QString RegionWhere() const;
    QString LastRegionName() const;
    // Fills a level: "不限" and the (id, name) pairs below ParentID; the index selected.
    int FillLevel(QComboBox *Box, qint64 ParentID, const QString &Preselect);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QStringList chosenNames() const;
    void levelChanged(int Level);
    QList<QComboBox *> m_boxes;
    bool m_filling = false;
};
