// The TorvekStockPages module: the stock property pages controls list beside their own.
#include "platform/com/control/stock_color_page.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/server.h"

TORVEK_COM_SERVER(nullptr, control::StockFontPage, control::StockColorPage)
