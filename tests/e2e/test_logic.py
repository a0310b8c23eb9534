"""The game-logic built-ins called by a real program: angles, trigonometry,
integer math, the random generator after rand_seed, and calculate."""
from vm_programs import run_cases

INT_MIN = -2147483648
INT_MAX = 2147483647


def test_math_random_and_calculate(h):
    run_cases(h, [
        ("sin 30000", "PUSH 30000\nCALLB sin", 500),
        ("cos 60000", "PUSH 60000\nCALLB cos", 499),
        ("tan 270000", "PUSH 270000\nCALLB tan", INT_MIN),
        ("acos -1000", "PUSH -1000\nCALLB acos", 180000),
        ("atan2", "PUSH2 -1, -1\nCALLB atan2", -135000),
        ("fget_angle up", "PUSH4 0, 100, 0, 0\nCALLB fget_angle", 90000),
        ("fget_dist 3-4-5", "PUSH4 10, 10, 40010, 30010\nCALLB fget_dist", 50000),
        ("get_distx", "PUSH2 60000, 100\nCALLB get_distx", 49),
        ("get_disty", "PUSH2 60000, 100\nCALLB get_disty", -86),
        ("abs", "PUSH -7\nCALLB abs", 7),
        ("sqrt", "PUSH 1000000\nCALLB sqrt", 1000),
        ("pow wraps", "PUSH2 2, 31\nCALLB pow", INT_MIN),
        ("near_angle", "PUSH 350000\nPUSH2 10000, 5000\nCALLB near_angle", -5000),
        ("rand_seed", "PUSH 42\nCALLB rand_seed", 42),
        ("rand 1", "PUSH2 1, 100\nCALLB rand", 3),
        ("rand 2", "PUSH2 1, 100\nCALLB rand", 97),
        ("rand 3", "PUSH2 1, 100\nCALLB rand", 9),
        ("rand swapped", "PUSH2 10, 1\nCALLB rand", 8),
        ("calculate", "PUSH \"(2+3)*4 - sqrt 16\"\nCALLB calculate", 16),
        ("calculate hex", "PUSH \"0x1F xor 1\"\nCALLB calculate", 30),
        ("calculate error", "PUSH \"1/0\"\nCALLB calculate", 0),
    ], name="logic")


def test_asin_out_of_range_is_error_171(h):
    src = "program main\nPUSH 1001\nCALLB asin\nend\n"
    r = h.check([h.asm(src, "asin")], rc=26)
    assert "Error 171 (asin)" in r.out, r.out
