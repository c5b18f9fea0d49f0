#pragma once
// The player's ship: a small sphere in its own ODE world that swings on the
// grappling beam (the Tetherix), collides with the level, takes damage, picks
// up objects and power-ups, and ends an attempt by dying or by winning.
// Physics only: the drawing subclass adds the looks, so a Player can be built
// and stepped without a window.
#include <ode/ode.h>

#include <vector>

#include "contactdata.h"
#include "physicsobject2.h"
#include "playerstate.h"
#include "powerupman.h"
#include "vector2.h"
#include "vector3.h"

class QuibLevel;

// Pull of gravity on the ship; the gravity arrows use the same magnitude.
constexpr float GRAVITY_STRENGTH = 1.2f;

// One corner of the beam's rope.
struct AttachPoint {
    Qor::Vector2<float> position;  // the anchor or a wrapped corner
    bool crossSign = false;        // the ship's side of the rope when added; false for the anchor
    float pathLength = 0;          // rope length from the anchor to this point
};

class Player {
public:
    enum PlayState { PLAYING = 0, DEAD = 1, WON = 2 };
    enum GrappleState { GRAPPLE_IDLE = 0, GRAPPLE_EXTENDING = 1, GRAPPLE_ATTACHED = 2, GRAPPLE_RETRACTING = 3 };

    float dt = 0;                 // length of the tick being run
    QuibLevel* level = nullptr;   // level of the tick being run; not owned
    dWorldID world = nullptr;     // the ship's own world; no gravity of its own
    dJointGroupID contactGroup = nullptr;  // contact joints of one tick
    dGeomID shipGeom = nullptr;   // radius 0.2, in no space, bound to the ship body
    PhysicsObject2 ship;          // the hull: sphere of radius 0.2, mass 1
    PhysicsObject2 pivot;         // the beam's pivot: sphere of radius 0.1, mass 0.1
    dJointID hinge = nullptr;     // pivot to the static world at the rope's bend
    dJointID slider = nullptr;    // ship to pivot, along the rope
    std::vector<AttachPoint> attachPoints;  // anchor then wrapped corners; empty unless attached
    int grappleState = GRAPPLE_IDLE;
    float grappleLength = 0;      // from the nose; when attached, the wanted rope length
    float maxGrappleLength = 2.5f;
    PowerupMan powerupMan;
    float health = 1;             // 1 normal, up to 2 after Mega Health, death at 0
    int playState = PLAYING;
    float zoom = 0;               // camera zoom-out 0..6.5 (Magnifying Glass)
    Qor::Vector2<float> gravity;  // gravity force on the ship
    PlayerInput input;            // buttons of this tick
    PlayerInput keptInput;        // buttons of frames without a tick, for the next one
    bool fireReleased = true;     // fire was seen up since the last beam action
    // What this tick's buttons moved (PlayerState::KEY_BIT_*), set by update():
    // a beam fired or let go (Fire, on that tick only), a turn or swing
    // (Left or Right; both at once cancel), a thrust or a reel in (Up), a
    // reel out (Down). A button the ship held without effect is not in it,
    // so two attempts whose every state is the same act the same.
    uint8_t actedKeys = 0;
    float turnRate = 0;           // rad/s applied this tick
    Qor::Vector2<float> lastVelocity;
    int tickCount = 0;            // ticks counted for the attempt's time
    int pauseTicks = 0;           // ticks still left uncounted (Cupcake)
    float spikeHit = 0;           // 1 while touching a Spike Ball unshielded
    float hitRecovery = 1;        // 0 after a damaging impact; the drawing raises it
    bool thrusting = false;
    bool soundEnabled = true;
    float scrapeIntensity = 0;    // 1 when the hull scraped along a wall this tick
    Qor::Vector3 scrapePos;
    Qor::Vector3 scrapeDir;
    float sparkCount = 0;         // sparks for a hard impact this tick, 0..3
    Qor::Vector3 sparkPos;
    Qor::Vector3 sparkDir;
    int reserved = 0;             // copied into the replay header; always 0

    Player();
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    virtual void die();
    virtual void win();
    virtual void endPlay();

    // Start state of an attempt; does not move the ship (the owner places it).
    void reset();
    // The beam sound's ramps stand still while paused; the ship is paused by not stepping it.
    // The keys kept for the next tick are dropped: what is held after the pause is read afresh.
    void pause();
    void unPause();
    void setSpeedScalar(float s);

    // Reads the five buttons from the keyboard for this tick: those held now,
    // and those kept from frames that ran no tick since the last one.
    void updateInput();
    // A frame that runs no tick: the buttons held now still reach the next
    // tick, though a tap shorter than a frame is up again by then.
    void keepInputForNextTick();
    PlayerState getPlayerState() const;
    // Buttons always; the physics fields when hasPhysics is set and they are
    // finite and within PlayerState's bounds (a replay is outside input).
    void setPlayerState(const PlayerState& state);

    // One physics tick.
    void update(QuibLevel& level, float dt);
    static float getRadius() { return 0.2f; }

    // Parts of the tick.
    void handleObjectCollisions();
    void checkLevelBounds();
    void checkDeathWall(const Qor::Vector2<float>& wallPoint, const Qor::Vector2<float>& outwardNormal);
    void manageZoom();
    void manageHealth();

    // The beam.
    void manageGrapple();
    void limitGrappleForce();
    void setupGrappleJoints();
    void addAttachment(const Qor::Vector2<float>& point);
    bool getCrosspSign() const;
    void attachNewGrapplePoints(const Qor::Vector2<float>& oldPos);
    void detachOldGrapplePoints();

    Qor::Vector2<float> shipDirection() const;
    Qor::Vector2<float> tangentDirection() const;
    Qor::Vector2<float> nosePosition() const;
    float grappleLen() const;
    float grappleRadius() const;
    float desiredGrappleRadius() const;

private:
    void detachGrappleJoints();
    float handleContacts();
    void turnAndThrust();
    // The last slider axis of this rope; reused when the ship sits on its bend,
    // where the rope has no direction.
    Qor::Vector2<float> sliderAxis;
    bool hasSliderAxis = false;
    ContactSearchInfo contactInfo;  // reused every tick, so stepping allocates nothing
    std::vector<Qor::Vector2<float>> wrapCandidates;
    std::vector<Qor::Vector2<float>> wrapPoints;
    std::vector<Qor::Vector2<float>> wrapChain;
};

// Damped spring along the rope, pulling pos towards rest length from anchor.
// Zero when pos sits on the anchor, where the rope has no direction.
Qor::Vector2<float> getSpringForce(const Qor::Vector2<float>& pos, const Qor::Vector2<float>& vel,
                                   const Qor::Vector2<float>& anchor, float rest);
// The wrap chain through the candidates, for the rope's pivot (first point) and
// the ship (last point); sorts the middle of points in place.
void computeConvexHull(std::vector<Qor::Vector2<float>>& points, std::vector<Qor::Vector2<float>>& chain);
// Order of the wrap candidates: by angle about g_vec0, the way the rope turned.
bool veccmp(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b);

// Kept across ticks, shared by every ship of a thread. One per thread, so
// ships stepped on several threads at once (a score server verifying replays)
// never see each other's values: the wrap order decides where the rope goes.
extern thread_local float last_rot;               // ship rotation at the previous beam tick
extern thread_local Qor::Vector2<float> g_vec0;   // pivot of the wrap being computed
extern thread_local bool g_hullCCW;               // the rope turned counter-clockwise
extern thread_local bool prevThrusterOn;          // the thruster pushed in the previous tick
