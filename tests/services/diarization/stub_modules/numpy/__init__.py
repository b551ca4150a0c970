"""A flat float array with the few operations the runner script uses."""

import struct

uint8 = "uint8"
float32 = "float32"
_FORMATS = {"uint8": "B", "<i2": "h", "<i4": "i"}


class ndarray:
    def __init__(self, values, shape=None):
        self.values = [float(v) for v in values]
        self.shape = shape or (len(self.values),)

    def astype(self, dtype):
        return ndarray(self.values, self.shape)

    def __sub__(self, other):
        return ndarray([v - other for v in self.values], self.shape)

    def __truediv__(self, other):
        return ndarray([v / other for v in self.values], self.shape)

    def reshape(self, rows, columns):
        return ndarray(self.values, (len(self.values) // columns, columns))

    def mean(self, axis):
        rows, columns = self.shape
        return ndarray([sum(self.values[r * columns:(r + 1) * columns]) / columns for r in range(rows)])


def frombuffer(data, dtype):
    code = _FORMATS[dtype]
    count = len(data) // struct.calcsize(code)
    return ndarray(struct.unpack("<" + code * count, data[:count * struct.calcsize(code)]))


def ascontiguousarray(array, dtype=None):
    return ndarray(array.values)
