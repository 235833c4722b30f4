/*
 * Defines the company record's shared texts, empty until they are filled.
 */
#include "companyinfo.h"

QString CompanyFullName;
QString CompanyShortName;
QString CompanyMobile;
QString CompanyContact;
QString CompanyPhone;
QString CompanyAddress;
