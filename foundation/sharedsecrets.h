#pragma once
// Texts the client shares with the central service for its check codes. They are settings with
// the shipped values as defaults; neither side logs them.
#include <QString>

// Salt of the SMS top-up order's check code (MD5HexUtf8 of the shop id and this text).
QString TopUpSaltText();
void SetTopUpSaltText(const QString &salt);
// The two fixed texts of the sign-up check code: MD5HexUtf8(Lead + nickname + Middle + password).
QString SignUpLeadText();
QString SignUpMiddleText();
void SetSignUpTexts(const QString &lead, const QString &middle);
QString SignUpCheckCode(const QString &nickname, const QString &password);
