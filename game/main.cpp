// The game program. The application object's start-up handler runs the whole engine; it then
// reports failure so that no message loop is ever entered, and the process ends.
#include "game/Engine.h"

class CTidewickApp
{
public:
    // Returns false: the engine run is the application's whole life.
    bool InitInstance()
    {
        RunEngine();
        return false;
    }
};

int main()
{
    CTidewickApp app;
    app.InitInstance();
    EndProcess();
    return 0;
}
