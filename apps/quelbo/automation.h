#pragma once
// Remote control for the whole-program tests. With QUELBO_AUTOMATION naming a local socket the
// program connects there and takes one command per line; clicks and keys enter through Qt's
// window-system input queue, the road the display's own events take. Without the variable
// nothing is started.
void StartAutomation();
