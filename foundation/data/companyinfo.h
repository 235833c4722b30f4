#pragma once
// The shop's company record as the session holds it: loaded once after login and replaced by
// every successful save of the company page. Document views and prints read the short name and
// the phone for their heads.
#include <QString>

extern QString CompanyFullName;
extern QString CompanyShortName;
extern QString CompanyMobile;
extern QString CompanyContact;
extern QString CompanyPhone;
extern QString CompanyAddress;
