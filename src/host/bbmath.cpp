// Sine and cosine: reduction by pi/2 in three parts (Cody and Waite), then
// the classic minimax polynomials on [-pi/4, pi/4].
#include "host/bbmath.h"

#include <cmath>

namespace {

// pi/2 split so that n * kPio2Hi and n * kPio2Mid are exact for n < 2^20.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;

double SinKernel(double x) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x + z * x * (S1 + z * r);
}

double CosKernel(double x) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double hz = 0.5 * z;
  const double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + z * r);
}

// x = n * pi/2 + *rest with |*rest| <= pi/4; returns n mod 4.
int Reduce(double x, double* rest) {
  const double n = std::floor(x * kTwoOverPi + 0.5);
  *rest = ((x - n * kPio2Hi) - n * kPio2Mid) - n * kPio2Lo;
  const double quarter = n - 4.0 * std::floor(n * 0.25);
  return static_cast<int>(quarter);
}

}  // namespace

double bbSin(double x) {
  if (!std::isfinite(x)) return x - x;  // NaN for infinities and NaN
  if (x == 0) return x;                 // keeps the sign of -0
  double r;
  switch (Reduce(x, &r)) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
  }
}

double bbCos(double x) {
  if (!std::isfinite(x)) return x - x;
  double r;
  switch (Reduce(x, &r)) {
    case 0: return CosKernel(r);
    case 1: return -SinKernel(r);
    case 2: return -CosKernel(r);
    default: return SinKernel(r);
  }
}

float bbSinF(float x) { return static_cast<float>(bbSin(static_cast<double>(x))); }
float bbCosF(float x) { return static_cast<float>(bbCos(static_cast<double>(x))); }
