#pragma once
// The pages of the master data: goods and stock, partners, members, sales prices.
void RegisterMasterDataPages();
