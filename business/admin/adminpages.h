#pragma once
// The administration rows of the page dispatch: 职员管理, 分店管理, 数据管理, 系统日志.
void RegisterAdminPages();
