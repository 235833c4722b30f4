#pragma once
// The goods trade forms in the main window's page dispatch.
void RegisterTradePages();
