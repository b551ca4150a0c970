// The view of the route.
import type { ComponentChildren } from 'preact';

import { Home } from '../home/Home';
import { Library } from '../library/Library';
import { Stats } from '../stats/Stats';
import { Templates } from '../templates/Templates';
import type { Route } from './router';

const VIEW_TITLES: Record<Exclude<Route, 'home'>, string> = {
  templates: 'Templates',
  stats: 'Stats',
  library: 'Library',
};

// A view or sheet whose page is not part of this build yet.
function Pending({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <section class="shell-pending-view">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

export function RoutedView({ route }: { route: Route }) {
  return (
    <main class="shell-view">
      {route === 'home' ? (
        <Home />
      ) : route === 'library' ? (
        <Library />
      ) : route === 'stats' ? (
        <Stats />
      ) : route === 'templates' ? (
        <Templates />
      ) : (
        <Pending title={VIEW_TITLES[route]} />
      )}
    </main>
  );
}
