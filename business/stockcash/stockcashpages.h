#pragma once
// The stock and cash pages in the main window's dispatch tables.
void RegisterStockCashPages();
