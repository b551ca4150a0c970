"""Tensors as plain lists; no Metal back end."""


class Tensor:
    def __init__(self, values):
        self.values = list(values)

    def reshape(self, *shape):
        return self


def from_numpy(array):
    return Tensor(array.values)


def device(name):
    return name


class _Mps:
    @staticmethod
    def is_available():
        return False


class backends:
    mps = _Mps
