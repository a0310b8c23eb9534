// math.cpp - the angle, distance, trigonometry, root and power built-ins and
// the sine and cosine tables.
#include "logic/math.h"

#include <cmath>
#include <cstdlib>

#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

int32_t seno[sin_cos_len];
int32_t coseno[sin_cos_len];

namespace {

constexpr double angle_per_radian = 57295.77951;

// Angle to radians: single precision in, double division, single out.
float rad(int32_t a) { return float(double(float(a)) / angle_per_radian); }

// Radians to angle: the library result rounded to single precision, scaled in
// double precision and truncated toward zero.
int32_t to_angle(double r) { return trunc_i32(double(float(r)) * angle_per_radian); }

// Wrap-around 32-bit arithmetic.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_neg(int32_t a) { return int32_t(0u - uint32_t(a)); }

// Length of (dx, dy): halved until the squares fit in 32 bits, then scaled
// back.  A length beyond the 32-bit range gives the largest one.
int32_t distance(int32_t dx, int32_t dy) {
    int64_t x = dx, y = dy;
    int32_t s = 1;
    while (std::llabs(x) + std::llabs(y) > 45999) {
        x /= 2;
        y /= 2;
        s *= 2;
    }
    double d = s * std::sqrt(double(int32_t(x * x + y * y)));
    return d >= 2147483648.0 ? INT32_MAX : int32_t(d);
}

// Angle of the vector (dx, dy), y pointing up; 0 for the null vector.
int32_t vector_angle(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return 0;
    return to_angle(std::atan2(double(dy), double(dx)));
}

// The process block named by pila[sp], or nullptr when it names none.
const int32_t *process_arg() {
    int32_t p = pila[sp];
    return is_block(p) ? mem + p : nullptr;
}

// The trigonometric value times 1000, in single precision.
int32_t per_mille(double v) { return trunc_i32(double(float(v) * 1000.0f)); }

// An asin/acos argument in thousandths as a single-precision ratio.
float ratio(int32_t v) { return float(v) / 1000.0f; }

} // namespace

void init_sin_cos() {
    for (int i = 0; i < 1024; i++) {
        float x = float(i) * 1131.0f / 737280.0f;
        int32_t v = int32_t(std::sin(double(x)) * 16777216.0);
        seno[i] = v;
        seno[2048 - i] = v;
        seno[2048 + i] = -v;
        seno[4096 - i] = -v;
        coseno[1024 - i] = v;
        coseno[1024 + i] = -v;
        coseno[3072 - i] = -v;
        coseno[3072 + i] = v;
    }
    seno[0] = seno[2048] = seno[4096] = 0;
    seno[1024] = 16777216;
    seno[3072] = -16777216;
    coseno[0] = coseno[4096] = 16777216;
    coseno[1024] = coseno[3072] = 0;
    coseno[2048] = -16777216;
}

int32_t get_distx(int32_t a, int32_t d) {
    return trunc_i32(double(float(std::cos(double(rad(a)))) * float(d)));
}

int32_t get_disty(int32_t a, int32_t d) {
    return wrap_neg(trunc_i32(double(float(std::sin(double(rad(a)))) * float(d))));
}

// ---------------------------------------------------------------- built-ins

// get_distx(angle, distance)
void bi_get_distx() {
    int32_t d = pila[sp--];
    pila[sp] = get_distx(pila[sp], d);
}

// get_disty(angle, distance)
void bi_get_disty() {
    int32_t d = pila[sp--];
    pila[sp] = get_disty(pila[sp], d);
}

// get_angle(process): from the caller to it; 0 when it names no process.
void bi_get_angle() {
    const int32_t *p = process_arg(), *me = mem + id;
    pila[sp] =
        p ? vector_angle(wrap_sub(p[loc::x], me[loc::x]), wrap_sub(me[loc::y], p[loc::y])) : 0;
}

// get_dist(process): from the caller to it; 0 when it names no process.
void bi_get_dist() {
    const int32_t *p = process_arg(), *me = mem + id;
    pila[sp] = p ? distance(wrap_sub(p[loc::x], me[loc::x]), wrap_sub(me[loc::y], p[loc::y])) : 0;
}

// fget_dist(x0, y0, x1, y1)
void bi_fget_dist() {
    sp -= 3;
    const int32_t *a = pila + sp;
    pila[sp] = distance(wrap_sub(a[2], a[0]), wrap_sub(a[3], a[1]));
}

// fget_angle(x0, y0, x1, y1)
void bi_fget_angle() {
    sp -= 3;
    const int32_t *a = pila + sp;
    pila[sp] = vector_angle(wrap_sub(a[2], a[0]), wrap_sub(a[1], a[3]));
}

// Moves the caller by d along angle a, unless it is in mode-7 coordinates.
static void move_caller(int32_t a, int32_t d) {
    int32_t *me = mem + id;
    if (me[loc::coord_type] == 3) return;
    me[loc::x] = wrap_add(me[loc::x], get_distx(a, d));
    me[loc::y] = wrap_add(me[loc::y], get_disty(a, d));
}

// advance(distance): along the caller's own angle.
void bi_advance() {
    move_caller(mem[id + loc::angle], pila[sp]);
    pila[sp] = 0;
}

// x_advance(angle, distance)
void bi_x_advance() {
    int32_t d = pila[sp--];
    move_caller(pila[sp], d);
    pila[sp] = 0;
}

// abs(v): the most negative value stays as it is.
void bi_abs() {
    if (pila[sp] < 0) pila[sp] = wrap_neg(pila[sp]);
}

// sqrt(v) of |v|, truncated.
void bi_sqrt() { pila[sp] = int32_t(std::sqrt(std::fabs(double(pila[sp])))); }

// pow(base, exponent) with 32-bit wrap-around; a negative exponent gives 0.
// Squaring gives the same word as repeated multiplication, in 31 steps at most.
void bi_pow() {
    int32_t e = pila[sp--];
    uint32_t b = uint32_t(pila[sp]), r = 1;
    if (e < 0) {
        pila[sp] = 0;
        return;
    }
    for (; e > 0; e >>= 1) {
        if (e & 1) r *= b;
        b *= b;
    }
    pila[sp] = int32_t(r);
}

// near_angle(angle, target, step): the angle turned by |step| toward the
// target, first brought within half a turn of it; the result is not reduced.
void bi_near_angle() {
    sp -= 2;
    int64_t a = pila[sp], t = pila[sp + 1], s = std::llabs(int64_t(pila[sp + 2]));
    if (a < t - 180000) a += (t - 180000 - a + 359999) / 360000 * 360000;
    if (a > t + 180000) a -= (a - t - 180000 + 359999) / 360000 * 360000;
    if (t > a) {
        a += s;
        if (t <= a) a = t;
    } else {
        a -= s;
        if (t >= a) a = t;
    }
    pila[sp] = int32_t(uint32_t(uint64_t(a)));
}

// sin(angle), cos(angle): times 1000.
void bi_sin() { pila[sp] = per_mille(std::sin(double(rad(pila[sp])))); }
void bi_cos() { pila[sp] = per_mille(std::cos(double(rad(pila[sp])))); }

// tan(angle): times 1000; the two right angles give the 32-bit extremes.
void bi_tan() {
    int32_t a = pila[sp] % 360000; // reduced to -180000 .. 179999
    if (a >= 180000) a -= 360000;
    if (a < -180000) a += 360000;
    if (a == 90000)
        pila[sp] = INT32_MAX;
    else if (a == -90000)
        pila[sp] = INT32_MIN;
    else
        pila[sp] = per_mille(std::tan(double(rad(a))));
}

// asin(v), acos(v): v in thousandths, -1000 .. 1000, else error 171 and 0.
void bi_asin() {
    int32_t v = pila[sp];
    pila[sp] = 0;
    if (v < -1000 || v > 1000) {
        e(err_asin_acos_range);
        return;
    }
    pila[sp] = to_angle(std::asin(double(ratio(v))));
}

void bi_acos() {
    int32_t v = pila[sp];
    pila[sp] = 0;
    if (v < -1000 || v > 1000) {
        e(err_asin_acos_range);
        return;
    }
    pila[sp] = to_angle(std::acos(double(ratio(v))));
}

// atan(v): v in thousandths.
void bi_atan() { pila[sp] = to_angle(std::atan(double(ratio(pila[sp])))); }

// atan2(y, x)
void bi_atan2() {
    int32_t x = pila[sp--];
    pila[sp] = to_angle(std::atan2(double(pila[sp]), double(x)));
}
