#pragma once
// Registers every report form's page (the Reports table; the stock and price look-up also in the
// Business table, so the search box finds it).
void RegisterReportPages();
