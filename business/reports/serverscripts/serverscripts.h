#pragma once
// The server scripts the main window uploads after login live in this library's resources
// (":/TXT/<name>"); a static library's resources are registered by this call.
void InitServerScripts();
