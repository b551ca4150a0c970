// Runs before every test file: a clean local storage and DOM for each test (in the DOM
// environment; the few tests that read the C++ sources run in plain node).
import { cleanup } from '@testing-library/preact';
import { afterEach } from 'vitest';

afterEach(() => {
  if (typeof document === 'undefined') return;
  cleanup();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});
