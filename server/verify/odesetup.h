#pragma once
// ODE is set up once per process before any ship exists; verification may be
// the first to need it, on any thread.
void setUpOdeOnce();
