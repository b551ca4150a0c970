// The recording pill. The core drives it by calling this page's functions; for now it only joins
// the bridge so that events reach it.
import './shell';
import './style.css';
