#pragma once
// Complex numbers and the orientation-preserving isometries of the Poincaré
// disk, kept in the normal form  z -> (theta z + p) / (1 + conj(p) theta z)
// with |theta| = 1 and |p| < 1. Plain value types, no Qt, safe to copy.
#include <algorithm>
#include <cmath>

namespace corvell {

// A small complex type: std::complex multiplication goes through a library
// call that checks for infinities, which costs too much in the per-frame loop.
struct Cx {
    double re = 0.0;
    double im = 0.0;
};

inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx operator-(Cx a) { return {-a.re, -a.im}; }
inline Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx operator*(Cx a, double k) { return {a.re * k, a.im * k}; }
inline Cx conj(Cx a) { return {a.re, -a.im}; }
inline double norm2(Cx a) { return a.re * a.re + a.im * a.im; }
inline double abs(Cx a) { return std::sqrt(norm2(a)); }
inline Cx operator/(Cx a, Cx b) {
    const double d = norm2(b);
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline Cx polar(double r, double angle) { return {r * std::cos(angle), r * std::sin(angle)}; }
inline double arg(Cx a) { return std::atan2(a.im, a.re); }

// Points are kept strictly inside the unit disk: a point that rounds onto the
// circle would make the transforms singular.
inline constexpr double kMaxDiskRadius = 1.0 - 1e-12;

inline Cx clampToDisk(Cx z, double maxRadius = kMaxDiskRadius) {
    const double r2 = norm2(z);
    if (r2 <= maxRadius * maxRadius) return z;
    return z * (maxRadius / std::sqrt(r2));
}

// Hyperbolic distance of a disk point from the centre (curvature -1).
inline double distanceFromOrigin(Cx z) { return 2.0 * std::atanh(std::min(abs(z), kMaxDiskRadius)); }

// Disk radius of the point at hyperbolic distance d from the centre.
inline double diskRadiusAt(double d) { return std::tanh(d / 2.0); }

class Mobius {
public:
    Mobius() = default;
    Mobius(Cx theta, Cx p) : m_theta(theta), m_p(p) { normalize(); }

    static Mobius identity() { return {}; }
    static Mobius rotation(double angle) { return Mobius(polar(1.0, angle), Cx{}); }
    // The translation that carries the centre to c along the diameter through c.
    static Mobius translation(Cx c) { return Mobius(Cx{1.0, 0.0}, c); }

    Cx theta() const { return m_theta; }
    Cx p() const { return m_p; }

    Cx apply(Cx z) const {
        const Cx tz = m_theta * z;
        return (tz + m_p) / (Cx{1.0, 0.0} + conj(m_p) * tz);
    }

    // this ∘ b: first b, then this.
    Mobius compose(const Mobius& b) const {
        const Cx d = Cx{1.0, 0.0} + conj(m_p) * m_theta * b.m_p;
        Mobius r;
        r.m_theta = b.m_theta * (m_theta + m_p * conj(b.m_p)) / d;
        r.m_p = (m_theta * b.m_p + m_p) / d;
        r.normalize();
        return r;
    }

    // this ∘ translation(c), the step from a node's frame to its child's.
    Mobius thenTranslate(Cx c) const {
        const Cx d = Cx{1.0, 0.0} + conj(m_p) * m_theta * c;
        Mobius r;
        r.m_theta = (m_theta + m_p * conj(c)) / d;
        r.m_p = (m_theta * c + m_p) / d;
        r.normalize();
        return r;
    }

    Mobius inverse() const { return Mobius(conj(m_theta), -(conj(m_theta) * m_p)); }

    // Rounding drifts |theta| away from 1 and can push |p| onto the circle;
    // renormalising after every composition keeps the map an isometry.
    void normalize() {
        const double t = abs(m_theta);
        m_theta = t > 0.0 ? m_theta * (1.0 / t) : Cx{1.0, 0.0};
        m_p = clampToDisk(m_p);
    }

private:
    Cx m_theta{1.0, 0.0};
    Cx m_p{};
};

// The drag step that moves screen point s to e while the anchor's frame keeps
// its rotation: with frame = translation(p) ∘ rotation(theta), the result is
// translation(p') ∘ rotation(theta) with p' chosen so that s lands on e.
// Returns the composed frame.
inline Mobius orientationPreservingDrag(const Mobius& frame, Cx s, Cx e) {
    // u: the grabbed point with the anchor's translation undone.
    const Cx u = Mobius::translation(frame.p()).inverse().apply(s);
    const double nu = norm2(u);
    const double ne = norm2(e);
    const Cx num = e * (1.0 - nu) - u * (1.0 - ne);
    const double den = 1.0 - ne * nu;
    const Cx pNew = den > 0.0 ? num * (1.0 / den) : frame.p();
    // D = translation(p') ∘ translation(-p), composed into the frame.
    const Mobius d = Mobius::translation(pNew).compose(Mobius::translation(-frame.p()));
    return d.compose(frame);
}

}  // namespace corvell
