#pragma once
// Texts the client shares with the central service for its check codes. They are settings (section
// "Setup" of the program's ini) with the shipped values as defaults; neither side logs them.
#include <QString>

class TIniFile;

// Salt of the SMS and account requests' check codes.
QString SmsSaltText();
void SetSmsSaltText(const QString &salt);
// Salt of the published-version request's check code.
QString VersionSaltText();
void SetVersionSaltText(const QString &salt);
// Salt of the SMS top-up order's check code (MD5HexUtf8 of the shop id and this text).
QString TopUpSaltText();
void SetTopUpSaltText(const QString &salt);
// The two fixed texts of the sign-up check code: MD5HexUtf8(Lead + nickname + Middle + password).
QString SignUpLeadText();
QString SignUpMiddleText();
void SetSignUpTexts(const QString &lead, const QString &middle);
QString SignUpCheckCode(const QString &nickname, const QString &password);

// Takes the texts the ini sets ("SmsSalt", "VersionSalt", "TopUpSalt", "SignUpLead",
// "SignUpMiddle"); a missing key keeps the current text.
void LoadSharedSecrets(const TIniFile &ini);
