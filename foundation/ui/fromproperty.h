/*
 * Stores window settings as Qt properties, so they can be reached by name as well as directly.
 */
#pragma once
// Window settings carried for the rounded window base: background picture and caption buttons.
#include <QObject>
#include <QPixmap>

class TFromProperty : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool CanReSize MEMBER CanReSize)
    Q_PROPERTY(bool MaxButton MEMBER MaxButton)
    Q_PROPERTY(bool MinButton MEMBER MinButton)
    Q_PROPERTY(bool CloseButton MEMBER CloseButton)
public:
    explicit TFromProperty(QObject *parent = nullptr) : QObject(parent) {}
    QPixmap Picture() const { return m_picture; }
    void SetPicture(const QPixmap &p) { m_picture = p; }
    // The four flags start enabled and are bare members; changing one emits no signal, so a reader
    // must fetch the current value.
    bool CanReSize = true;
    bool MaxButton = true;
    bool MinButton = true;
    bool CloseButton = true;

private:
    QPixmap m_picture;
};
