#pragma once
// The credential scrambler with which the client stores every password it keeps: 98 upper-case
// hex digits (49 bytes), the first byte holding the text length and the key chosen at random.
// The service settings use the key texts shared with the local service program; a remembered
// login password uses key texts made for this user alone and kept in a file only the user can
// read, so the settings file by itself does not give the password away.
#include <QString>
#include <QStringList>

class TServerForm
{
public:
    // With the shared key texts (the service's settings file).
    static QString ScrambleCredential(const QString &Text);
    static QString UnscrambleCredential(const QString &Stored);
    // With the user's own key texts (the login dialog's remembered password).
    static QString ScrambleSavedPassword(const QString &Text);
    static QString UnscrambleSavedPassword(const QString &Stored);

    static QString Scramble(const QString &Text, const QStringList &Keys);
    static QString Unscramble(const QString &Stored, const QStringList &Keys);

    // The four shared key texts (a setting; the built-in texts are its default).
    static QStringList SharedKeys();
    static void SetSharedKeys(const QStringList &Keys);
    // The user's key texts, made on first use in a file of mode 0600.
    static QStringList UserKeys();
    static QString UserKeyFile();
};
